# quillo_add_test(<folder> <Concern> LIBRARIES <libs...> [LABEL <label>] [TIMEOUT <seconds>]
#                 [PLATFORM <Qt platform>])
#
# Builds tests/<folder>/Test<Concern>.cpp into one executable and registers it as
# "<folder>.<concern>" (lower case), so that `ctest -R '^messages\.'` selects a folder.
# Every test runs with a private HOME, TMPDIR, XDG_CONFIG_HOME and XDG_RUNTIME_DIR made fresh
# by tests/run-isolated, and with the offscreen Qt platform unless PLATFORM names another (such
# as the offscreen one with a screen of its own); under ThreadSanitizer with
# QUILLO_TSAN_OPTIONS (tests/CMakeLists.txt). GLib's slice allocator hands memory between threads
# inside the uninstrumented library, which ThreadSanitizer takes for races: GLib is made to use
# malloc (Qt's event loops and libebook's vCard parser allocate through it).
function(quillo_add_test folder concern)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;PLATFORM" "LIBRARIES" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    if(NOT ARG_PLATFORM)
        set(ARG_PLATFORM offscreen)
    endif()
    string(TOLOWER "${concern}" lower)
    # A folder below tests/ names its tests with dots and its programs with underscores.
    string(REPLACE "/" "." test_folder "${folder}")
    string(REPLACE "/" "_" target_folder "${folder}")
    set(target test_${target_folder}_${lower})
    add_executable(${target} ${PROJECT_SOURCE_DIR}/tests/${folder}/Test${concern}.cpp)
    target_link_libraries(${target} PRIVATE quillo_settings quillo_test_isolation Qt6::Test ${ARG_LIBRARIES})
    add_test(NAME ${test_folder}.${lower}
        COMMAND ${PROJECT_SOURCE_DIR}/tests/run-isolated $<TARGET_FILE:${target}>)
    set_tests_properties(${test_folder}.${lower} PROPERTIES
        LABELS ${ARG_LABEL}
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=${ARG_PLATFORM};G_SLICE=always-malloc;TSAN_OPTIONS=${QUILLO_TSAN_OPTIONS}")
endfunction()
