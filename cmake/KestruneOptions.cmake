# Every build option of the project, in one place.
#   KESTRUNE_SANITIZE  "" | "address" (ASan + UBSan) | "thread" (TSan)
#   KESTRUNE_WERROR    treat warnings as errors (CI)
#   KESTRUNE_FUZZ      build the libFuzzer targets of fuzz/ (clang; scripts/fuzz.sh sets it)
set(KESTRUNE_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
option(KESTRUNE_WERROR "Treat warnings as errors" OFF)
option(KESTRUNE_FUZZ "Build the libFuzzer targets (clang only)" OFF)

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
