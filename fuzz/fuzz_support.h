#pragma once
// Helpers of the fuzz entry points: an in-memory scratch file with a path, and checks.

#include <cstddef>
#include <cstdint>
#include <string>

// Replaces the contents of a per-process in-memory file and returns a path that opens it.
// `slot` tells apart files that must exist at the same time.
std::string scratchFile(const uint8_t* data, size_t size, int slot = 0);

// A per-process directory in memory for files whose names the reader builds itself.
const std::string& scratchDirectory();

// Prints the broken invariant on standard error and aborts, so the fuzzer keeps the input.
[[noreturn]] void fuzzFailure(const char* invariant, const char* file, int line);

#define FUZZ_CHECK(condition) \
    do {                      \
        if (!(condition)) fuzzFailure(#condition, __FILE__, __LINE__); \
    } while (0)
