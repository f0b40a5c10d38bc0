// Conversion of a metadata container back into a camera raw frame header, and the field
// writers it is built from.
//
// Every writer takes the header field as a byte span and appends one message to `messages`
// for every value it cannot convert; a value that cannot be converted leaves its field as it
// was.
#pragma once

#include "foundation/metadata_container.h"
#include "rawheader/kelmraw_header.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using ConversionMessages = std::vector<std::string>;

// Writes the present fields of `container` into `header`; every other header byte keeps its
// value (no validity word or prefix field is written). Success when every value converted;
// otherwise isError with code 0 and the messages, one per line, in the order met.
Kmc::ErrorValue containerToKelmrawHeader(const Kmc::KelmMetadataContainer& container, KelmrawHeader& header);

// A text shorter than the field: the field zeroed, then the text. Empty: nothing. As long as
// the field or longer: nothing, and a message.
void copyTextField(std::string_view text, std::span<uint8_t> field, ConversionMessages& messages);
// An unsigned 32-bit decimal number at the start of the text (after white space, an optional
// '+'; the first other character ends it).
void parseUnsigned32(std::string_view text, std::span<uint8_t, 4> field, ConversionMessages& messages);
// "YYYY:MM:DD HH:MM:SS" anywhere in the text, as the BCD creation date and time words.
void parseCaptureDate(std::string_view text, std::span<uint8_t, 8> dateAndTime, ConversionMessages& messages);
// The frame-rate code of `rate`; `kind` ("sensor", "project") names it in the message.
void encodeFrameRate(const Kmc::Rational& rate, std::span<uint8_t, 4> field, std::string_view kind,
                     ConversionMessages& messages);

struct EnumerationEntry {
    std::string_view text;
    uint32_t code;
};

struct EnumerationTable {
    std::string_view label;
    std::span<const EnumerationEntry> entries;
};

// The code of `text` (exact match) written with the field's width; an unknown text writes
// nothing and adds invalidEnumerationMessage.
void lookUpU8(const EnumerationTable& table, std::span<uint8_t, 1> field, std::string_view text,
              ConversionMessages& messages);
void lookUpU16(const EnumerationTable& table, std::span<uint8_t, 2> field, std::string_view text,
               ConversionMessages& messages);
void lookUpU32(const EnumerationTable& table, std::span<uint8_t, 4> field, std::string_view text,
               ConversionMessages& messages);

std::string invalidEnumerationMessage(std::string_view text, const EnumerationTable& table);
// Each text between a grave accent and an apostrophe, one after the other.
std::string formatValueList(const std::vector<std::string_view>& texts);
