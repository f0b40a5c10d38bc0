/*
 * Decodes one UTF-8 code point, either forwards from a position or backwards from one.
 * utf8SequenceLength runs the forward decoder and keeps only the byte count. utf8DecodeBefore
 * walks back over continuation bytes to a lead byte, decodes forwards from there, and accepts the
 * result only if the sequence ends exactly at index.
 */
#include "gui/core/utf8.h"

namespace Gui {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool isUtf8LeadByte(unsigned char byte) { return !isContinuation(byte); }

uint32_t utf8Decode(const unsigned char* text, size_t length, uint32_t& used) {
    used = 1;
    if (length == 0) return kUtf8Invalid;
    const uint32_t a = text[0];
    if (a < 0x80) return a;
    // A first byte from 0x80 to 0xBF is a continuation byte with no lead.
    if (a < 0xC0 || length < 2) return kUtf8Invalid;
    const uint32_t b = text[1];
    if (!isContinuation(static_cast<unsigned char>(b))) return kUtf8Invalid;
    if (a < 0xE0) {
        const uint32_t cp = (a & 0x1F) << 6 | (b & 0x3F);
        // Overlong forms are refused: C0 80 decodes to 0, which is below 0x80, so it is invalid
        // and used stays 1.
        if (cp < 0x80) return kUtf8Invalid;
        used = 2;
        return cp;
    }
    if (length < 3 || !isContinuation(text[2])) return kUtf8Invalid;
    const uint32_t c = text[2];
    if (a < 0xF0) {
        const uint32_t cp = (a & 0x0F) << 12 | (b & 0x3F) << 6 | (c & 0x3F);
        if (cp < 0x800) return kUtf8Invalid;
        used = 3;
        return cp;
    }
    if (length < 4 || !isContinuation(text[3]) || a >= 0xF8) return kUtf8Invalid;
    const uint32_t d = text[3];
    const uint32_t cp = (a & 0x07) << 18 | (b & 0x3F) << 12 | (c & 0x3F) << 6 | (d & 0x3F);
    if (cp < 0x10000) return kUtf8Invalid;
    used = 4;
    return cp;
}

uint32_t utf8SequenceLength(const unsigned char* text, size_t length) {
    uint32_t used = 1;
    utf8Decode(text, length, used);
    return used;
}

uint32_t utf8DecodeBefore(const unsigned char* text, size_t index, uint32_t& used) {
    used = 1;
    if (index == 0) return kUtf8Invalid;
    if (text[index - 1] < 0x80) return text[index - 1];
    if (index < 2) return kUtf8Invalid;
    // A sequence is at most four bytes: look back no further than index - 4, nor past the
    // start of the text.
    const size_t bound = index > 4 ? index - 4 : 0;
    size_t start = index - 2;
    while (isContinuation(text[start])) {
        if (start == bound) return kUtf8Invalid;
        --start;
    }
    const uint32_t cp = utf8Decode(text + start, index - start, used);
    // For C3 A9 A9 with index 3, the walk stops at C3, the decode takes 2 bytes, and 0 + 2 ≠ 3, so
    // the result is invalid.
    if (cp == kUtf8Invalid || start + used != index) return kUtf8Invalid;
    return cp;
}

}  // namespace Gui
