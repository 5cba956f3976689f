# What every target of the project shares: the language level, the warnings, Qt's strict string
# and keyword settings, and the repository root as the one include root.
option(QUILLO_WERROR "Treat compiler warnings as errors" OFF)

add_library(quillo_settings INTERFACE)
target_compile_features(quillo_settings INTERFACE cxx_std_20)
target_include_directories(quillo_settings INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(quillo_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_KEYWORDS
    QT_NO_FOREACH
    QT_USE_QSTRINGBUILDER)
target_compile_options(quillo_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference -Wformat=2
    -Wimplicit-fallthrough
    # Designated initializers leave the other fields at their defaults on purpose.
    -Wno-missing-field-initializers)
if(QUILLO_WERROR)
    target_compile_options(quillo_settings INTERFACE -Werror)
endif()
