#pragma once
// The depth rules that the estimator and the trainer share.

// A depth counts in the foreground mask only above this, mm; 0 < Z <= 10 is a valid point
// all the same.
constexpr float foregroundMinDepth = 10.0f;

inline bool isForegroundDepth(float z) { return z > foregroundMinDepth; }

// Mean depth of a rectangle from its depth sum and its foreground count: a count of 0 or 1
// divides by 1.
inline double rectangleMeanOf(double sum, double count) { return sum / (count > 1.0 ? count : 1.0); }
