#pragma once
// A fresh directory per test under the build tree, removed when the test ends.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

class TempDir {
public:
    // Named after the running test.
    TempDir() : TempDir(currentTestName()) {}
    // Named explicitly, e.g. after a suite whose fixture is shared by its tests.
    explicit TempDir(std::string name) {
        for (char& c : name)
            if (c == '/') c = '_';
        const char* build = std::getenv("KESTRUNE_BUILD_DIR");
        path_ = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "test-tmp" / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    static std::string currentTestName() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string(info->test_suite_name()) + "_" + info->name();
    }

    std::filesystem::path path_;
};
