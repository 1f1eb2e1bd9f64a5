# Run-time options of the sanitizer builds, and the fuzzing build.
#
# VESK_SANITIZE (set above) instruments the whole build; here every test that CTest runs in such
# a build gets the sanitizer's options through CTest's environment: stop at the first report,
# report leaks, and (ThreadSanitizer) read the suppressions of tests/tsan.supp, which name only
# platform libraries that Debian builds without instrumentation. Options already in the caller's
# environment win, so a developer can add their own.
#
# VESK_FUZZ builds the libFuzzer targets of fuzz/ with clang: every library is compiled with
# coverage for the fuzzer and with AddressSanitizer and UndefinedBehaviorSanitizer.

set(VESK_ASAN_OPTIONS
    "halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1")
set(VESK_UBSAN_OPTIONS "halt_on_error=1:print_stacktrace=1")
set(VESK_TSAN_OPTIONS
    "halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")

if(VESK_SANITIZE STREQUAL "address")
    set(_vesk_sanitizer_environment
        "ASAN_OPTIONS=${VESK_ASAN_OPTIONS}" "UBSAN_OPTIONS=${VESK_UBSAN_OPTIONS}")
elseif(VESK_SANITIZE STREQUAL "thread")
    set(_vesk_sanitizer_environment "TSAN_OPTIONS=${VESK_TSAN_OPTIONS}")
endif()

if(_vesk_sanitizer_environment)
    # CTest reads this file before it runs any test; what it sets is inherited by every test.
    set(_vesk_environment_file ${CMAKE_BINARY_DIR}/SanitizerEnvironment.cmake)
    set(_vesk_environment_text "# Written by cmake/Sanitizers.cmake.\n")
    foreach(_vesk_assignment IN LISTS _vesk_sanitizer_environment)
        string(REGEX MATCH "^[A-Z_]+" _vesk_name "${_vesk_assignment}")
        string(LENGTH "${_vesk_name}=" _vesk_prefix)
        string(SUBSTRING "${_vesk_assignment}" ${_vesk_prefix} -1 _vesk_value)
        string(APPEND _vesk_environment_text
            "if(NOT DEFINED ENV{${_vesk_name}})\n  set(ENV{${_vesk_name}} \"${_vesk_value}\")\nendif()\n")
    endforeach()
    file(WRITE ${_vesk_environment_file} "${_vesk_environment_text}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_vesk_environment_file})
endif()

option(VESK_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)
if(VESK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VESK_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    if(NOT VESK_SANITIZE STREQUAL "")
        message(FATAL_ERROR "VESK_FUZZ brings its own sanitizers; leave VESK_SANITIZE empty")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
