#pragma once
// A PNG of the error distributions of an evaluation: one histogram per error.

#include <string>

#include "eval/error_summary.h"

bool writeErrorPlot(const std::string& path, const EvaluationTotals& totals, std::string& error);
