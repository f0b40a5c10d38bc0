/*
 * Implements the BCD timecode conversions and the fixed-format text writers. pairAt decodes one
 * byte of a packed word into its two-digit value, and packBcd and packTimecode build a word from
 * four values. The text, frame-count and split/join functions are all built on these two. readPair
 * copies the standard text-to-integer reading for the validity check, and each format function
 * tests the capacity before writing into the caller's buffer.
 */
#include "rawheader/header_timecode.h"

#include "rawheader/header_text.h"

#include <algorithm>
#include <cstdio>

namespace {

// High nibble times 10 plus low nibble of the byte at shift. For 0x12345678 at shift 24 this gives
// 1 * 10 + 2 = 12. Nibbles above 9 are not rejected: 0x1A gives 20.
int pairAt(uint32_t bcd, int shift) {
    return static_cast<int>(((bcd >> (shift + 4)) & 0xF) * 10 + ((bcd >> shift) & 0xF));
}

// A value below 100 with its tens in the high nibble, kept to one byte.
uint32_t packBcd(int value) { return static_cast<uint32_t>(value + 6 * (value / 10)) & 0xFF; }

// Hours go in the top byte and frames in the bottom byte. For example, 1 h 2 min 3 s 4 f gives
// 0x01020304, and 23 packs as 23 + 6 * 2 = 35 = 0x23.
uint32_t packTimecode(int hours, int minutes, int seconds, int frames) {
    return (packBcd(hours) << 24) | (packBcd(minutes) << 16) | (packBcd(seconds) << 8) | packBcd(frames);
}

using headertext::isDigit;

// A two-character field read as the standard text-to-integer conversion reads it: leading
// white space and a sign accepted, reading stops at the first non-digit, no digits gives 0.
int readPair(std::string_view pair) {
    std::size_t i = 0;
    while (i < pair.size() && (pair[i] == ' ' || (pair[i] >= '\t' && pair[i] <= '\r'))) ++i;
    bool negative = false;
    // A sign is consumed even when no digit follows it, and that case then reads as 0.
    if (i < pair.size() && (pair[i] == '+' || pair[i] == '-')) negative = pair[i++] == '-';
    int value = 0;
    // Reads digits only inside the two-character pair, so the result has at most two digits.
    for (; i < pair.size() && isDigit(pair[i]); ++i) value = value * 10 + (pair[i] - '0');
    return negative ? -value : value;
}

// Masks to the low nibble, so callers can pass a shifted word without masking it.
char hexDigit(uint32_t nibble) { return "0123456789ABCDEF"[nibble & 0xF]; }

}  // namespace

std::string bcdTimecodeToText(uint32_t bcd) {
    // 32 bytes leave room even for invalid nibbles: each pair is at most 15 * 10 + 15 = 165, three
    // digits.
    char text[32];
    std::snprintf(text, sizeof text, "%02i:%02i:%02i:%02i", pairAt(bcd, 24), pairAt(bcd, 16), pairAt(bcd, 8),
                  pairAt(bcd, 0));
    return text;
}

uint32_t framesToBcdTimecode(int32_t frames, int32_t rate) {
    // A positive rate also protects the divisions below.
    if (frames < 0 || rate <= 0) return 0;
    // Example at 25 fps: 90061 frames are 3602 seconds, giving hours 1, minutes 3602 / 60 - 60 =
    // 0, seconds 2 and frames 90061 % 25 = 11, so the word is 0x01000211.
    int seconds = frames / rate;
    int hours = seconds / 3600;
    int minutes = seconds / 60 - hours * 60;
    return packTimecode(hours, minutes, seconds % 60, frames % rate);
}

std::string frameCountToTimecodeText(int32_t frames, int32_t rate) {
    // Checked here so that a bad rate gives the placeholder. Negative frames with a valid rate
    // still give "00:00:00:00", from the word 0.
    if (rate <= 0) return "??:??:??:??";
    return bcdTimecodeToText(framesToBcdTimecode(frames, rate));
}

uint32_t bcdTimecodeToFrames(uint32_t bcd, uint32_t rate) {
    // Inverts framesToBcdTimecode: 0x01000211 at rate 25 gives 25 * 3602 + 11 = 90061. The
    // unsigned arithmetic wraps on overflow.
    uint32_t seconds = uint32_t(pairAt(bcd, 24)) * 3600 + uint32_t(pairAt(bcd, 16)) * 60 + uint32_t(pairAt(bcd, 8));
    return rate * seconds + uint32_t(pairAt(bcd, 0));
}

void splitBcdTimecode(uint32_t bcd, int* hours, int* minutes, int* seconds, int* frames) {
    if (!hours || !minutes || !seconds || !frames) return;
    *hours = pairAt(bcd, 24);
    *minutes = pairAt(bcd, 16);
    *seconds = pairAt(bcd, 8);
    *frames = pairAt(bcd, 0);
}

void joinBcdTimecode(int hours, int minutes, int seconds, int frames, uint32_t* out) {
    if (out) *out = packTimecode(hours, minutes, seconds, frames);
}

uint32_t timecodeTextToBcd(std::string_view text) {
    if (text.size() < 11) return 0;
    // Each pair is the character codes minus '0', so "01:02:03:04" gives 0x01020304. The
    // characters at 2, 5 and 8 are never read.
    auto pair = [&](std::size_t at) { return 10 * (text[at] - '0') + (text[at + 1] - '0'); };
    return packTimecode(pair(0), pair(3), pair(6), pair(9));
}

bool isValidTimecodeText(std::string_view text, int32_t rate) {
    if (rate <= 0 || text.size() != 11) return false;
    if (text[2] != ':' || text[5] != ':' || (text[8] != ':' && text[8] != ';' && text[8] != '.')) return false;
    // Only the hour, minute and second digits must be ASCII digits. The frame pair goes through
    // readPair, so " 5", "+5" and "5x" all read as 5, and a pair with no digits reads as 0.
    for (std::size_t at : {0, 1, 3, 4, 6, 7})
        if (!isDigit(text[at])) return false;
    int hours = readPair(text.substr(0, 2));
    int minutes = readPair(text.substr(3, 2));
    int seconds = readPair(text.substr(6, 2));
    int frames = readPair(text.substr(9, 2));
    return hours <= 23 && minutes <= 59 && seconds <= 59 && frames < rate;
}

// Writes from the last digit backwards, so higher digits drop off. Value 12345 with count 3 and
// capacity 8 gives "345". A count of 0 or less writes only the terminator.
std::size_t formatDecimalDigits(char* buffer, std::size_t capacity, uint32_t value, int count) {
    if (capacity == 0) return 0;
    std::size_t digits = std::min(capacity - 1, static_cast<std::size_t>(std::max(count, 0)));
    for (std::size_t i = digits; i > 0; --i) {
        buffer[i - 1] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    buffer[digits] = '\0';
    return digits;
}

std::size_t formatBcdTimecodeDashes(char* buffer, std::size_t capacity, uint32_t bcd) {
    if (capacity <= 13) return 0;
    std::size_t n = 0;
    // Each nibble becomes '0' plus its value, most significant first, and a dash follows the bytes
    // at shifts 24, 16 and 8: 0x01020304 gives "01-02-03-04".
    for (int shift = 28; shift >= 0; shift -= 4) {
        buffer[n++] = static_cast<char>('0' + ((bcd >> shift) & 0xF));
        if (shift % 8 == 0 && shift != 0) buffer[n++] = '-';
    }
    buffer[n] = '\0';
    return n;
}

std::size_t formatBits32(char* buffer, std::size_t capacity, uint32_t value) {
    if (capacity <= 33) return 0;
    // Character 0 is bit 31, so 5 ends in "...0101".
    for (int bit = 0; bit < 32; ++bit) buffer[bit] = (value >> (31 - bit)) & 1 ? '1' : '0';
    buffer[32] = '\0';
    return 32;
}

std::size_t formatUserBitsNibbles(char* buffer, std::size_t capacity, uint32_t value) {
    if (capacity <= 13) return 0;
    std::size_t n = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        buffer[n++] = '-';
        // value >> shift yields the byte's low nibble and value >> (shift + 4) its high nibble;
        // hexDigit masks each one.
        buffer[n++] = hexDigit(value >> shift);
        buffer[n++] = hexDigit(value >> (shift + 4));
    }
    buffer[n] = '\0';
    return n;
}
