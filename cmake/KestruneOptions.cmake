# Every build option of the project, in one place (the README's table lists them too).
#   KESTRUNE_BUILD_JAVA        the Java binding's jar and the kestrune-host launcher (ON)
#   KESTRUNE_BUILD_TOOLS       the command-line tools and the virtual camera module (ON)
#   KESTRUNE_BUILD_BENCHMARKS  kestrune-bench, Google Benchmark (ON; OFF without the tools)
#   KESTRUNE_BUILD_TESTS       the tests and the fuzz regression replays (ON; OFF without the
#                              tools or the Java binding)
#   KESTRUNE_SANITIZE          "" | "address" (ASan + UBSan) | "thread" (TSan)
#   KESTRUNE_WERROR            treat warnings as errors (CI sets it)
#   KESTRUNE_FUZZ              build the libFuzzer targets of fuzz/ (clang; scripts/fuzz.sh sets it)
# KESTRUNE_BUILD_TOOLS=OFF and KESTRUNE_BUILD_JAVA=OFF build libkestrune.so alone, with its
# headers and package files.
include(CMakeDependentOption)
option(KESTRUNE_BUILD_JAVA "Build the Java binding and kestrune-host" ON)
option(KESTRUNE_BUILD_TOOLS "Build the command-line tools and the virtual camera" ON)
# Forced OFF when what they need is OFF.
cmake_dependent_option(KESTRUNE_BUILD_BENCHMARKS "Build kestrune-bench" ON "KESTRUNE_BUILD_TOOLS" OFF)
cmake_dependent_option(KESTRUNE_BUILD_TESTS "Build the tests" ON "KESTRUNE_BUILD_TOOLS;KESTRUNE_BUILD_JAVA" OFF)
set(KESTRUNE_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
option(KESTRUNE_WERROR "Treat warnings as errors" OFF)
option(KESTRUNE_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(KESTRUNE_FUZZ AND NOT KESTRUNE_BUILD_TOOLS)
  message(FATAL_ERROR "KESTRUNE_FUZZ needs KESTRUNE_BUILD_TOOLS")
endif()

add_compile_options(-Wall -Wextra -ffp-contract=off)
if(KESTRUNE_WERROR)
  add_compile_options(-Werror)
endif()

if(KESTRUNE_SANITIZE STREQUAL "address")
  # -O1 and line tables only: half the compile time of RelWithDebInfo's -O2 -g, with the same
  # file and line in the sanitizers' stack traces.
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(KESTRUNE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KESTRUNE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KESTRUNE_SANITIZE must be empty, address or thread")
endif()

if(KESTRUNE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
