#pragma once
// Gives a module-level variable back the value it had when the guard was made, whatever
// the test did to it and however it ended.

#include <opencv2/core.hpp>

template <class T>
class SavedGlobal {
public:
    explicit SavedGlobal(T& global) : global_(global), saved_(copyOf(global)) {}
    ~SavedGlobal() { global_ = saved_; }
    SavedGlobal(const SavedGlobal&) = delete;
    SavedGlobal& operator=(const SavedGlobal&) = delete;

private:
    static T copyOf(const T& value) { return value; }

    T& global_;
    T saved_;
};

// A matrix's pixels are shared by its copies: keep a deep copy.
template <>
inline cv::Mat SavedGlobal<cv::Mat>::copyOf(const cv::Mat& value) {
    return value.clone();
}
