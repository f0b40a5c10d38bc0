#include "clipio/natural_order.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Key layout, run by run:
// - a digit run: the byte '0' (so that, against a run of other characters, it orders as
//   any digit would), the length of the run without leading zeros as four big-endian bytes,
//   then those digits: equal values give equal bytes, and a longer value is greater;
// - any other run: its bytes, with 0x00 and 0x01 written as 0x01 0x01 and 0x01 0x02, then a
//   0x00 that ends it, so that a run that is a leading part of another orders first.
// A key that is a leading part of another is less, as a name with fewer runs is.
void appendDigitRun(std::string& key, const char* digits, size_t length) {
    size_t zeros = 0;
    while (zeros < length && digits[zeros] == '0') ++zeros;
    const uint32_t significant = static_cast<uint32_t>(length - zeros);
    key += '0';
    for (int shift = 24; shift >= 0; shift -= 8) key += static_cast<char>((significant >> shift) & 0xff);
    key.append(digits + zeros, significant);
}

void appendTextRun(std::string& key, const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= 0x01) {
            key += '\x01';
            key += static_cast<char>(c + 1);
        } else {
            key += static_cast<char>(c);
        }
    }
    key += '\0';
}

}  // namespace

std::string naturalSortKey(const std::string& name) {
    std::string key;
    key.reserve(name.size() + 16);
    const char* chars = name.data();
    size_t i = 0;
    while (i < name.size()) {
        const size_t begin = i;
        const bool digits = isDigit(chars[i]);
        while (i < name.size() && isDigit(chars[i]) == digits) ++i;
        if (digits)
            appendDigitRun(key, chars + begin, i - begin);
        else
            appendTextRun(key, chars + begin, i - begin);
    }
    return key;
}

bool naturalLess(const std::string& a, const std::string& b) { return naturalSortKey(a) < naturalSortKey(b); }

std::vector<std::string> naturalSortUnique(std::vector<std::string> names) {
    std::vector<std::pair<std::string, size_t>> keyed;
    keyed.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) keyed.emplace_back(naturalSortKey(names[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Equivalent names are neighbours now, the first given one first.
    std::vector<std::string> sorted;
    sorted.reserve(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i)
        if (i == 0 || keyed[i - 1].first != keyed[i].first) sorted.push_back(std::move(names[keyed[i].second]));
    return sorted;
}
