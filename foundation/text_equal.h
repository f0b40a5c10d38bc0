// Equality of short texts such as entry and theme names, compared inline a word at a time:
// for the names of a frame's entries, checked once per entry and frame, this is cheaper than
// a library call per name.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

inline bool sameText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    auto load8 = [](const char* at) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    auto load4 = [](const char* at) {
        uint32_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    if (n >= 8) {
        // Whole words, then the last eight bytes (which may overlap the words before).
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (load8(p + i) != load8(q + i)) return false;
        return load8(p + n - 8) == load8(q + n - 8);
    }
    if (n >= 4) return load4(p) == load4(q) && load4(p + n - 4) == load4(q + n - 4);
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
}
