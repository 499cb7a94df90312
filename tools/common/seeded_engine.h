#pragma once
// Independent, reproducible random engines: one per (seed, stream, index), never a global one.

#include <cstdint>
#include <random>

inline std::mt19937_64 seededEngine(uint64_t seed, uint64_t stream, uint64_t index) {
    std::seed_seq sequence{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                           static_cast<uint32_t>(stream), static_cast<uint32_t>(index),
                           static_cast<uint32_t>(index >> 32)};
    return std::mt19937_64(sequence);
}

// A draw uniform in [lo, hi).
inline double uniform(std::mt19937_64& engine, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(engine);
}
