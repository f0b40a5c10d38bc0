#include "clipio/digit_text.h"

int32_t readDigitRun(std::string_view digits, bool* fits) {
    int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) {
            if (fits) *fits = false;
            return INT32_MAX;
        }
    }
    if (fits) *fits = true;
    return static_cast<int32_t>(value);
}

std::string zeroPadded(int64_t n, size_t width) {
    // The magnitude of the smallest int64 does not fit int64; its digits do as unsigned.
    const uint64_t magnitude = n < 0 ? uint64_t{0} - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    std::string text = std::to_string(magnitude);
    const size_t sign = n < 0 ? 1 : 0;
    if (text.size() + sign < width) text.insert(0, width - text.size() - sign, '0');
    if (n < 0) text.insert(0, 1, '-');
    return text;
}
