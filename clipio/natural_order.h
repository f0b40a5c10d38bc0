// Natural order of frame file names: names are compared run by run, where a run is a
// maximal stretch of decimal digits or of other characters. Two digit runs compare by
// value (f9 before f10; f01 and f1 are equivalent), any other pair of runs byte by byte as
// unsigned bytes, a leading part being less. When every run pair is equal, the name with
// fewer runs comes first. Digit runs of any length are compared by value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A name split once into its runs, so that sorting does not split it on every comparison.
class NaturalName {
public:
    explicit NaturalName(std::string text);

    const std::string& text() const { return mText; }
    // Moves the text out; the object is left empty.
    std::string takeText() && {
        mRuns.clear();
        return std::move(mText);
    }

    friend bool naturalLess(const NaturalName& a, const NaturalName& b);

private:
    struct Run {
        uint32_t begin;
        uint32_t length;
        uint32_t leadingZeros;  // digit runs only
        bool digits;
    };
    std::string mText;
    std::vector<Run> mRuns;
};

bool naturalLess(const NaturalName& a, const NaturalName& b);
bool naturalLess(const std::string& a, const std::string& b);

// The names in natural order; of equivalent names only the first in the given order stays.
std::vector<std::string> naturalSortUnique(std::vector<std::string> names);
