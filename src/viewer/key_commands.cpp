/*
 * Turns one key byte into a change of the display toggles or of the shared tracker parameters, and
 * prints the resulting value. The globals are changed in place, so their next reader sees the new
 * setting. Numeric steps are bounded, so a key held down cannot wrap a value around.
 */
#include "viewer/key_commands.h"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>

#include "core/tracker_params.h"
#include "viewer/input_handling.h"

namespace {

constexpr int32_t headThresholdStep = 20;

// a + b, held at the ends of the int32 range.
int32_t saturatingAdd(int32_t a, int32_t b) {
    // The sum is formed in 64 bits because signed 32-bit overflow is undefined. 2147483640 + 20
    // gives 2147483660 here, which is then held at 2147483647.
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

void printValue(const char* text, int32_t value) { std::cout << text << value << std::endl; }

void printHelp() {
    std::printf("\nAvailable commands:\n");
    std::printf("\t 's' : toggle votes display \n");
    std::printf("\t 't' : toggle triangles display \n");
    std::printf("\t '+' : increase stride \n");
    std::printf("\t '-' : decrease stride \n");
    std::printf("\t '*' : increase head threshold \n");
    std::printf("\t '/' : decrease head threshold \n");
    std::fflush(stdout);
}

}  // namespace

void runKeyCommand(unsigned char key) {
    switch (key) {
    case 's':
        showVotes = !showVotes;
        printValue("toggled votes ", showVotes ? 1 : 0);
        break;
    case 't':
        showTriangles = !showTriangles;
        printValue("toggled triangles ", showTriangles ? 1 : 0);
        break;
    case '+':
        trackerParams.stride = saturatingAdd(trackerParams.stride, 1);
        printValue("stride : ", trackerParams.stride);
        break;
    // A stride of 3 becomes 2, while 2, 1 or anything lower ends at 1, so this subtraction cannot
    // overflow.
    case '-':
        // Patch sampling needs a stride of at least 1.
        trackerParams.stride = trackerParams.stride >= 2 ? trackerParams.stride - 1 : 1;
        printValue("stride : ", trackerParams.stride);
        break;
    case '*':
        trackerParams.headThreshold = saturatingAdd(trackerParams.headThreshold, headThresholdStep);
        printValue("head threshold : ", trackerParams.headThreshold);
        break;
    case '/':
        // Adding the negated step reuses the same clamp, which stops the threshold at the lowest
        // int32.
        trackerParams.headThreshold = saturatingAdd(trackerParams.headThreshold, -headThresholdStep);
        printValue("head threshold : ", trackerParams.headThreshold);
        break;
    case 'h':
        printHelp();
        break;
    default:
        break;
    }
}
