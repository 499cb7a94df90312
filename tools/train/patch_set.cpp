#include "train/patch_set.h"

void PatchSet::add(const cv::Mat& depthIntegral, const cv::Mat& maskIntegral, const PatchRect& patch, bool head,
                   const PatchTarget& target) {
    const double depthCorner = depthIntegral.at<double>(patch.y, patch.x);
    const double maskCorner = maskIntegral.at<double>(patch.y, patch.x);
    for (int r = 0; r <= patchHeight; ++r) {
        const double* depthRow = depthIntegral.ptr<double>(patch.y + r);
        const double* maskRow = maskIntegral.ptr<double>(patch.y + r);
        const double depthLeft = depthRow[patch.x], maskLeft = maskRow[patch.x];
        const double* depthTop = depthIntegral.ptr<double>(patch.y);
        const double* maskTop = maskIntegral.ptr<double>(patch.y);
        for (int c = 0; c <= patchWidth; ++c) {
            const double d = depthRow[patch.x + c] - depthTop[patch.x + c] - depthLeft + depthCorner;
            const double m = maskRow[patch.x + c] - maskTop[patch.x + c] - maskLeft + maskCorner;
            depthSums.push_back(static_cast<int32_t>(d));
            maskCounts.push_back(static_cast<uint16_t>(m));
        }
    }
    isHead.push_back(head ? 1 : 0);
    targets.push_back(target);
}

void PatchSet::append(const PatchSet& other) {
    depthSums.insert(depthSums.end(), other.depthSums.begin(), other.depthSums.end());
    maskCounts.insert(maskCounts.end(), other.maskCounts.begin(), other.maskCounts.end());
    isHead.insert(isHead.end(), other.isHead.begin(), other.isHead.end());
    targets.insert(targets.end(), other.targets.begin(), other.targets.end());
}
