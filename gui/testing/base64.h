// Base64 of RFC 4648 (standard alphabet, '=' padding, no line breaks), the form in which a
// test file holds screenshots.
#pragma once

#include <cstddef>
#include <string>

namespace Gui {

std::string base64Encode(const unsigned char* data, std::size_t length);
// The same into out, whose memory is reused (screenshots encode megabytes each).
void base64Encode(const unsigned char* data, std::size_t length, std::string& out);
inline std::string base64Encode(const std::string& data) {
    return base64Encode(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

// Reads up to the first '=' or the first character outside the alphabet, decodes the
// complete groups of four and, from a final group of 2 or 3 characters, the 1 or 2 bytes it
// holds (a lone final character holds no whole byte and is dropped).
std::string base64Decode(const std::string& text);

}  // namespace Gui
