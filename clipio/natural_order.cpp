#include "clipio/natural_order.h"

#include <algorithm>
#include <cstdint>

#include "clipio/digit_text.h"

namespace {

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
        const bool digits = isDecimalDigit(chars[i]);
        while (i < name.size() && isDecimalDigit(chars[i]) == digits) ++i;
        if (digits)
            appendDigitRun(key, chars + begin, i - begin);
        else
            appendTextRun(key, chars + begin, i - begin);
    }
    return key;
}

bool naturalLess(const std::string& a, const std::string& b) { return naturalSortKey(a) < naturalSortKey(b); }

std::vector<std::string> naturalSortUnique(std::vector<std::string> names) {
    std::vector<std::string> keys;
    keys.reserve(names.size());
    for (const std::string& name : names) keys.push_back(naturalSortKey(name));
    // Equal keys keep the given order, so the first given of equivalent names comes first.
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
        const int c = keys[a].compare(keys[b]);
        return c < 0 || (c == 0 && a < b);
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (size_t i = 0; i < order.size(); ++i)
        if (i == 0 || keys[order[i - 1]] != keys[order[i]]) sorted.push_back(std::move(names[order[i]]));
    return sorted;
}
