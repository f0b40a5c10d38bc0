#include "clipio/natural_order.h"

#include <algorithm>
#include <cstring>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Byte comparison as unsigned bytes, a leading part being less: <0, 0 or >0.
int compareBytes(const char* a, uint32_t aLength, const char* b, uint32_t bLength) {
    const int common = std::memcmp(a, b, std::min(aLength, bLength));
    if (common != 0) return common;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

}  // namespace

NaturalName::NaturalName(std::string text) : mText(std::move(text)) {
    const char* chars = mText.data();
    const uint32_t size = static_cast<uint32_t>(mText.size());
    uint32_t i = 0;
    while (i < size) {
        const uint32_t begin = i;
        const bool digits = isDigit(chars[i]);
        uint32_t leadingZeros = 0;
        if (digits) {
            while (i < size && chars[i] == '0') ++i;
            leadingZeros = i - begin;
        }
        while (i < size && isDigit(chars[i]) == digits) ++i;
        mRuns.push_back({begin, i - begin, leadingZeros, digits});
    }
}

bool naturalLess(const NaturalName& a, const NaturalName& b) {
    const size_t pairs = std::min(a.mRuns.size(), b.mRuns.size());
    const char* aText = a.mText.data();
    const char* bText = b.mText.data();
    for (size_t i = 0; i < pairs; ++i) {
        const NaturalName::Run& x = a.mRuns[i];
        const NaturalName::Run& y = b.mRuns[i];
        int order;
        if (x.digits && y.digits) {
            // By value: without leading zeros the shorter run is the smaller number.
            order = compareBytes(aText + x.begin + x.leadingZeros, x.length - x.leadingZeros,
                                 bText + y.begin + y.leadingZeros, y.length - y.leadingZeros);
            if (x.length - x.leadingZeros != y.length - y.leadingZeros)
                order = x.length - x.leadingZeros < y.length - y.leadingZeros ? -1 : 1;
        } else {
            order = compareBytes(aText + x.begin, x.length, bText + y.begin, y.length);
        }
        if (order != 0) return order < 0;
    }
    return a.mRuns.size() < b.mRuns.size();
}

bool naturalLess(const std::string& a, const std::string& b) { return naturalLess(NaturalName(a), NaturalName(b)); }

std::vector<std::string> naturalSortUnique(std::vector<std::string> names) {
    std::vector<NaturalName> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) keyed.emplace_back(std::move(name));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const NaturalName& a, const NaturalName& b) { return naturalLess(a, b); });
    // Equivalent names are neighbours now, the first given one first.
    std::vector<bool> keep(keyed.size(), true);
    for (size_t i = 1; i < keyed.size(); ++i) keep[i] = naturalLess(keyed[i - 1], keyed[i]);
    std::vector<std::string> sorted;
    sorted.reserve(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i)
        if (keep[i]) sorted.push_back(std::move(keyed[i]).takeText());
    return sorted;
}
