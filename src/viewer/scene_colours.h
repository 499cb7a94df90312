#pragma once
// The colours of the scene, RGB.

#include <array>
#include <cstddef>

using Colour = std::array<float, 3>;

constexpr Colour backgroundColour{1.0f, 1.0f, 1.0f};
constexpr Colour cloudColour{0.9f, 0.9f, 1.0f};
constexpr Colour headColour{0.0f, 1.0f, 0.0f};
constexpr Colour voteColour{0.0f, 0.0f, 1.0f};

// Colour of the votes of cluster `index`, repeating every five clusters.
Colour clusterColour(std::size_t index);
