# quillo_add_test(<folder> <Concern> LIBRARIES <libs...> [LABEL <label>] [TIMEOUT <seconds>])
#
# Builds tests/<folder>/Test<Concern>.cpp into one executable and registers it as
# "<folder>.<concern>" (lower case), so that `ctest -R '^messages\.'` selects a folder.
# Every test runs with a private HOME, TMPDIR, XDG_CONFIG_HOME and XDG_RUNTIME_DIR made fresh
# by tests/run-isolated, and with the offscreen Qt platform; under ThreadSanitizer with
# QUILLO_TSAN_OPTIONS (tests/CMakeLists.txt).
function(quillo_add_test folder concern)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "LIBRARIES" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    string(TOLOWER "${concern}" lower)
    set(target test_${folder}_${lower})
    add_executable(${target} ${PROJECT_SOURCE_DIR}/tests/${folder}/Test${concern}.cpp)
    target_link_libraries(${target} PRIVATE quillo_settings quillo_test_isolation Qt6::Test ${ARG_LIBRARIES})
    add_test(NAME ${folder}.${lower}
        COMMAND ${PROJECT_SOURCE_DIR}/tests/run-isolated $<TARGET_FILE:${target}>)
    set_tests_properties(${folder}.${lower} PROPERTIES
        LABELS ${ARG_LABEL}
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TSAN_OPTIONS=${QUILLO_TSAN_OPTIONS}")
endfunction()
