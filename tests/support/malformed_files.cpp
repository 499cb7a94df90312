/*
 * Assembles tree files and PNGs as strings, which a test can alter before writeFile() puts them on
 * disk, while the valid frame and recording go straight to the given path. The put helpers append
 * to the string they are given, so the order of the calls is the layout of the file. Words are
 * little-endian in tree files and big-endian in PNG chunks.
 */
#include "support/malformed_files.h"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace fs = std::filesystem;

// Needs a running test, as gtest has no current test info outside one. The directory is named
// after that test and emptied first, so a second ScratchDir in the same test would delete the
// files of the first.
ScratchDir::ScratchDir() {
    const char* build = std::getenv("KESTRUNE_BUILD_DIR");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    dir_ = fs::path(build ? build : fs::temp_directory_path().string()) / "bad-inputs" / name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
}

ScratchDir::~ScratchDir() { fs::remove_all(dir_); }

std::string ScratchDir::path(const std::string& name) const { return name.empty() ? dir_.string() : (dir_ / name).string(); }

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

void putWord(std::string& out, uint32_t word) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xff));
}
void putInt(std::string& out, int32_t v) { putWord(out, static_cast<uint32_t>(v)); }
void putFloat(std::string& out, float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    putWord(out, w);
}

void putBigEndian(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// The subtraction gives a mask of all ones when the low bit is set and zero otherwise. Reading the
// bytes as unsigned keeps one such as 0x89 from sign-extending into the upper bits.
uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the data alone, but the CRC covers type and data: IEND has length 0 and still
// a CRC over its four letters.
void putChunk(std::string& out, const char* type, const std::string& data) {
    putBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    putBigEndian(out, crc32(body));
}

}  // namespace

RawTree validTree() {
    RawTree t;
    RawNode root;
    root.x1 = 2, root.y1 = 2, root.w1 = 5, root.h1 = 5;
    root.x2 = 12, root.y2 = 12, root.w2 = 5, root.h2 = 5;
    RawNode left, right;
    left.leafIndex = 0;
    right.leafIndex = 1;
    t.nodes = {root, left, right};
    RawLeaf a, b;
    a.mean[2] = 80.0f;
    b.mean[2] = 100.0f;
    t.leaves = {a, b};
    return t;
}

// Writes the counts as given, without checking them against the vectors, so a test can declare
// more leaves than it supplies. A node takes 13 words and a leaf 9: validTree() gives 20 + 3 * 52
// + 2 * 36 = 248 bytes.
std::string treeFileBytes(const RawTree& tree) {
    std::string out;
    for (int32_t v : {tree.depth, tree.leafCount, tree.patchWidth, tree.patchHeight, 0}) putInt(out, v);
    for (const RawNode& n : tree.nodes) {
        putInt(out, 0);
        putInt(out, 0);
        for (int32_t v : {n.leafIndex, n.x1, n.y1, n.x2, n.y2, n.w1, n.h1, n.w2, n.h2, n.channel, n.threshold})
            putInt(out, v);
    }
    for (const RawLeaf& l : tree.leaves) {
        putInt(out, 0);
        putFloat(out, l.probability);
        for (float m : l.mean) putFloat(out, m);
        putFloat(out, l.variance);
    }
    return out;
}

void writeValidFrame(const std::string& path) {
    cv::Mat depth(480, 640, CV_16UC1, cv::Scalar(0));
    depth(cv::Rect(250, 150, 140, 180)).setTo(900);
    ASSERT_TRUE(cv::imwrite(path, depth));
}

std::string pngDeclaring(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian(header, width);
    putBigEndian(header, height);
    header += std::string{static_cast<char>(bitDepth), static_cast<char>(colourType), 0, 0, 0};
    putChunk(png, "IHDR", header);
    // The length is spelled out because the literal contains zero bytes, at which a plain C string
    // would end.
    putChunk(png, "IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));  // zlib of one zero byte
    putChunk(png, "IEND", "");
    return png;
}

void writeValidRecording(const std::string& dir) {
    fs::create_directories(dir);
    writeFile(dir + "/camera.json", R"({"width":640,"height":480,"fps":30,"zpd":120,"zpps":0.1042})" "\n");
    writeValidFrame(dir + "/frame_000000.png");
    writeFile(dir + "/poses.jsonl", R"({"frame":0,"heads":[{"centre":[0,0,900],"angles":[0,0,0]}]})" "\n");
}
