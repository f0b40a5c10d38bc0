/*
 * Encodes bytes as base64 text and decodes it back, both through one 64-character alphabet.
 * Encoding reads three bytes at a time into a 24-bit value and writes four 6-bit digits; decoding
 * packs four digits back into three bytes. A lookup table built at compile time maps each
 * character to its digit.
 */
#include "gui/testing/base64.h"

#include <array>
#include <cstdint>

namespace Gui {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet maps to -1, '=' among them, and that -1 is what ends decoding.
constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr std::array<int8_t, 256> kDecode = makeDecodeTable();

}  // namespace

std::string base64Encode(const unsigned char* data, std::size_t length) {
    std::string out;
    base64Encode(data, length, out);
    return out;
}

void base64Encode(const unsigned char* data, std::size_t length, std::string& out) {
    out.clear();
    if (length == 0) return;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.resize((length + 2) / 3 * 4);
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    // A rest of 1 byte writes two digits and '=='; a rest of 2 bytes writes three digits and '='.
    const std::size_t rest = length - i;
    if (rest > 0) {
        uint32_t v = uint32_t{data[i]} << 16;
        if (rest == 2) v |= uint32_t{data[i + 1]} << 8;
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

std::string base64Decode(const std::string& text) {
    std::size_t n = 0;
    while (n < text.size() && kDecode[static_cast<unsigned char>(text[n])] >= 0) ++n;
    std::string out;
    out.reserve(n / 4 * 3 + 2);
    uint32_t acc = 0;
    int held = 0;
    for (std::size_t i = 0; i < n; ++i) {
        acc = (acc << 6) | static_cast<uint32_t>(kDecode[static_cast<unsigned char>(text[i])]);
        if (++held == 4) {
            out += static_cast<char>((acc >> 16) & 0xFF);
            out += static_cast<char>((acc >> 8) & 0xFF);
            out += static_cast<char>(acc & 0xFF);
            acc = 0;
            held = 0;
        }
    }
    // A trailing 2 digits hold 12 bits, one byte above 4 spare ones; 3 digits hold 18 bits, two
    // bytes above 2 spare ones. For example, "TWE" packs to 79236, which gives the bytes 77 and
    // 97.
    if (held == 2) {
        out += static_cast<char>((acc >> 4) & 0xFF);
    } else if (held == 3) {
        out += static_cast<char>((acc >> 10) & 0xFF);
        out += static_cast<char>((acc >> 2) & 0xFF);
    }
    return out;
}

}  // namespace Gui
