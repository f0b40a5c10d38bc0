// UTF-8 helpers of the toolkit's text (fonts measure and draw with them, text fields move
// their cursor with them).
//
// The decoders read only the bytes they are given: utf8Decode at most `length` bytes from
// the pointer, utf8DecodeBefore only bytes before `index` (and never before the text's
// start). Invalid input (an empty range, a stray continuation byte, a sequence cut short or
// overlong) gives kUtf8Invalid; `used` then holds how far the decoder got (at least 1), so
// a caller can step over the bad byte. Surrogates and values above 0x10FFFF are not refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Gui {

constexpr uint32_t kUtf8Invalid = 0xFFFFFFFF;

// False for a continuation byte (top bits 10), true for every other byte.
bool isUtf8LeadByte(unsigned char byte);

// The code point of the sequence at text; used = the bytes it takes.
uint32_t utf8Decode(const unsigned char* text, size_t length, uint32_t& used);

// used of utf8Decode.
uint32_t utf8SequenceLength(const unsigned char* text, size_t length);

// The code point of the sequence that ends just before index.
uint32_t utf8DecodeBefore(const unsigned char* text, size_t index, uint32_t& used);

}  // namespace Gui
