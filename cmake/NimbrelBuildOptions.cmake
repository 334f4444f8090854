# How the project is built, for every part of it, the platform-only cross-build included.

# Warnings are fatal in the project's own builds (the test command's among them). A build with
# a compiler the project was not tried with may turn that off and still get the warnings.
option(NIMBREL_WARNINGS_AS_ERRORS "Fail the build on any compiler warning" ON)
set(NIMBREL_WARNING_FLAGS -Wall -Wextra $<$<BOOL:${NIMBREL_WARNINGS_AS_ERRORS}>:-Werror>)

# Sanitized builds. The test command builds and runs the tests once with address,undefined;
# scripts/fuzz.sh builds the fuzz harnesses with clang and NIMBREL_FUZZ, which instruments
# every library for coverage as well. Undefined behaviour stops the program at once.
set(NIMBREL_SANITIZE "" CACHE STRING "Sanitizers for every target, such as address,undefined")
option(NIMBREL_FUZZ "Build the libFuzzer harnesses of tests/fuzz (clang) instead of the tests" OFF)
if(NIMBREL_SANITIZE)
    add_compile_options(-fsanitize=${NIMBREL_SANITIZE} -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${NIMBREL_SANITIZE})
endif()
if(NIMBREL_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
