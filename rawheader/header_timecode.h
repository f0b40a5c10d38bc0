// Conversions between the header's packed BCD timecode words, frame counts, timecode texts
// and user-bit texts. A BCD word holds hours, minutes, seconds and frames as two decimal
// digits each (tens in the high nibble), hours in the most significant byte. None of these
// knows drop-frame counting: a timecode is a plain count of seconds and frames. Invalid
// input gives 0, "??:??:??:??", false or a written count of 0; nothing fails otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// "HH:MM:SS:FF", each pair read as tens * 10 + units.
std::string bcdTimecodeToText(uint32_t bcd);
// The BCD word of a frame count at a frame rate; 0 when frames < 0 or rate <= 0. Hours
// are not wrapped at 24 and are only meaningful below 100.
uint32_t framesToBcdTimecode(int32_t frames, int32_t rate);
// "??:??:??:??" when rate <= 0, else the text of framesToBcdTimecode.
std::string frameCountToTimecodeText(int32_t frames, int32_t rate);
// rate * (hours * 3600 + minutes * 60 + seconds) + frames.
uint32_t bcdTimecodeToFrames(uint32_t bcd, uint32_t rate);
// Decodes the four values; writes nothing unless all four outputs are given.
void splitBcdTimecode(uint32_t bcd, int* hours, int* minutes, int* seconds, int* frames);
// Packs four values below 100 into *out when out is given.
void joinBcdTimecode(int hours, int minutes, int seconds, int frames, uint32_t* out);
// The BCD word of the digit pairs at 0-1, 3-4, 6-7 and 9-10; 0 for a text shorter than 11.
// Characters and separators are not checked.
uint32_t timecodeTextToBcd(std::string_view text);
// True for "HH:MM:SS:FF" (third separator ':', ';' or '.') with hours <= 23, minutes and
// seconds <= 59 and frames below rate.
bool isValidTimecodeText(std::string_view text, int32_t rate);

// The writers below fill a caller's buffer of capacity bytes, NUL-terminated, and return
// the number of characters written.
// value as exactly min(capacity - 1, count) zero-padded digits (higher digits dropped).
std::size_t formatDecimalDigits(char* buffer, std::size_t capacity, uint32_t value, int count);
// "HH-MM-SS-FF" from the eight nibbles; 0 (nothing written) when capacity <= 13.
std::size_t formatBcdTimecodeDashes(char* buffer, std::size_t capacity, uint32_t bcd);
// The 32 bits as '0' and '1', most significant first; 0 when capacity <= 33.
std::size_t formatBits32(char* buffer, std::size_t capacity, uint32_t value);
// User bits "-LH-LH-LH-LH": per byte from the most significant, low then high nibble in
// upper-case hex (0x12345678 gives "-21-43-65-87"); 0 when capacity <= 13.
std::size_t formatUserBitsNibbles(char* buffer, std::size_t capacity, uint32_t value);
