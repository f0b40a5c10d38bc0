// Small text helpers that the frame header's sources share: tables from a code of the header
// to its text, and the digit test of the text parsers (ASCII '0' to '9', whatever the locale).
#pragma once

#include <cstdint>
#include <span>

namespace headertext {

// A row of a table from a code to its text.
struct CodeText {
    uint32_t code;
    const char* text;
};

// The text of the first row with the code, or null when no row has it.
constexpr const char* lookUpText(std::span<const CodeText> table, uint32_t code) {
    for (const CodeText& row : table)
        if (row.code == code) return row.text;
    return nullptr;
}

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace headertext
