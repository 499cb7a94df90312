#pragma once
// Input files written byte by byte here, independently of the readers and writers under test.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A fresh directory under the build tree, removed at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string path(const std::string& name = "") const;

private:
    std::filesystem::path dir_;
};

void writeFile(const std::string& path, const std::string& bytes);

// Tree files: a header, then node and leaf records of little-endian words.
struct RawNode {
    int32_t leafIndex = -1;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, w1 = 1, h1 = 1, w2 = 1, h2 = 1;
    int32_t channel = 0;
    int32_t threshold = 0;
};
struct RawLeaf {
    float probability = 1.0f;
    float mean[6] = {0, 0, 0, 0, 0, 0};
    float variance = 10.0f;
};
struct RawTree {
    int32_t depth = 1;
    int32_t leafCount = 2;
    int32_t patchWidth = 20;
    int32_t patchHeight = 20;
    std::vector<RawNode> nodes;
    std::vector<RawLeaf> leaves;
};

// Depth 1 on a 20 x 20 patch: the root compares two 5 x 5 squares, leaves 0 and 1.
RawTree validTree();
std::string treeFileBytes(const RawTree& tree);

// 16-bit single-channel 640 x 480 PNG with a block at 900 mm, written with OpenCV.
void writeValidFrame(const std::string& path);
// A PNG whose header declares width x height 16-bit grey and whose data is a few bytes.
std::string pngDeclaring(uint32_t width, uint32_t height, uint8_t bitDepth = 16, uint8_t colourType = 0);

// A recording of one valid frame with camera.json and poses.jsonl.
void writeValidRecording(const std::string& dir);
