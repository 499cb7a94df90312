/*
 * Picks from a five-entry table by remainder, so index 7 gets entry 2, blue.
 */
#include "viewer/scene_colours.h"

Colour clusterColour(std::size_t index) {
    static constexpr std::array<Colour, 5> colours{{
        {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, {0.2f, 0.0f, 0.8f}}};
    return colours[index % colours.size()];
}
