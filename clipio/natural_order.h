// Natural order of frame file names: names are compared run by run, where a run is a
// maximal stretch of decimal digits or of other characters. Two digit runs compare by
// value (f9 before f10; f01 and f1 are equivalent), any other pair of runs byte by byte as
// unsigned bytes, a leading part being less. When every run pair is equal, the name with
// fewer runs comes first. Digit runs of any length are compared by value.
#pragma once

#include <string>
#include <vector>

// A text whose plain byte order is the natural order of the name: equal keys for
// equivalent names. Sorting by keys splits every name into runs once, not per comparison.
std::string naturalSortKey(const std::string& name);

bool naturalLess(const std::string& a, const std::string& b);

// The names in natural order; of equivalent names only the first in the given order stays.
std::vector<std::string> naturalSortUnique(std::vector<std::string> names);
