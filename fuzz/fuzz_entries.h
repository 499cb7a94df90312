#pragma once
// Entry points shared by the libFuzzer targets and the regression replay test. Each one
// feeds arbitrary bytes to one reader of the system and aborts when a result breaks an
// invariant that the reader promises.

#include <cstddef>
#include <cstdint>

enum class FuzzOutcome { Accepted, Refused };

FuzzOutcome fuzzConfigFile(const uint8_t* data, size_t size);
FuzzOutcome fuzzCameraJson(const uint8_t* data, size_t size);
FuzzOutcome fuzzPosesJsonl(const uint8_t* data, size_t size);
FuzzOutcome fuzzDepthPng(const uint8_t* data, size_t size);
FuzzOutcome fuzzTreeFile(const uint8_t* data, size_t size);
FuzzOutcome fuzzEstimator(const uint8_t* data, size_t size);
FuzzOutcome fuzzOniFile(const uint8_t* data, size_t size);
