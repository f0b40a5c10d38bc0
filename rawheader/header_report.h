// The full text report of one frame header: every section through its entry builder, as one
// theme each in the themes' text form, in report order ("Clip Information" first, "Root
// Information" last), each theme followed by one more line end.
#pragma once

#include "rawheader/kelmraw_header.h"

#include <string>

// Renders `header`; with `debug` every entry line that has a "Hex" attribute is followed by
// that attribute's line. Never fails.
std::string headerReportText(const KelmrawHeader& header, bool debug);
