#pragma once
// The vote rule the tracker and every tool share.

// Foreground probability a leaf needs to vote.
constexpr float minForegroundProbability = 1.0f;
