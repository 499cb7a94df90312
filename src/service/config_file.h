#pragma once
// The configuration file: eight label-value pairs of whitespace-separated tokens.

#include <istream>
#include <ostream>

#include "core/tracker_params.h"

// Reads the eight values in order into `params`; reading stops taking effect at the
// first value that is not of its field's type, leaving that field and later ones as they were.
void readConfigValues(std::istream& in, TrackerParams& params);

// The parameter summary, byte for byte.
void printParameterSummary(std::ostream& out, const TrackerParams& params);

// Reads the file into trackerParams and prints the summary on standard output.
// A file that cannot be opened: "File not found <path>" on standard error and exit(-1).
void readConfigFile(const char* path);
