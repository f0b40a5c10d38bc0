// Code-page conversion: the user's local character set and conversions between character
// sets through iconv. Nothing here fails or throws; problems give the documented texts.
#pragma once

#include <string>

namespace platform {

// The character set of the user's locale as the environment names it (LC_ALL, LC_CTYPE,
// LANG). The C/POSIX locale, an ASCII locale and a locale that does not exist count as
// "UTF-8": file names and texts then pass through unchanged.
std::string localCharset();

// True for the names glibc uses for UTF-8 ("UTF-8", "utf8", ...).
bool isUtf8Charset(const std::string& charset);

// Converts text from one character set to another (iconv names). The input ends at its first
// zero byte. A character that the target lacks, or input that is not valid in the source,
// becomes '?'. When either character set is unknown the result is the empty text.
std::string convertCharset(const std::string& text, const std::string& from, const std::string& to);

}  // namespace platform
