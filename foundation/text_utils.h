// Small text helpers over std::string and character strings, and TokenList, a list of
// strings tied to one separator character. None of them reports an error.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Replaces every occurrence of `from` by `to`, left to right; inserted text is not searched
// again. Returns the number of replacements; 0 and no change when `from` is empty.
unsigned replaceAll(std::string& text, const std::string& from, const std::string& to);

// The pieces of `text` between occurrences of `separator`: an empty text gives one empty
// piece, a text ending in the separator ends with an empty piece. An empty separator gives
// the whole text as the one piece.
std::vector<std::string> splitString(const std::string& separator, const std::string& text);

// "0x..." / "0X..." is read as hexadecimal from the third character; anything else as a
// signed decimal number (leading blanks and sign allowed, reading stops at the first
// non-digit) converted to unsigned. Values beyond 32 bits saturate.
unsigned stringToUInt(const std::string& text);

// Remove white space (isspace) at the end, at the start, or both.
void trimRight(std::string& text);
void trimLeft(std::string& text);
void trim(std::string& text);
// A copy without the white space at both ends, as the global C++ locale classifies it.
std::string trimmedInGlobalLocale(const std::string& text);

// A new zero-filled malloc'ed buffer of min(limit, length) + 1 bytes holding the first
// min(limit, length) characters of text (a null text counts as empty); null when memory is
// short. The caller releases it with free.
char* strndupZero(const char* text, size_t limit);

// The base-2 exponent of value converted to single precision (the integer part of log2 for
// values below 2^24); 0 for value <= 0.
int integerLog2(int value);

// Natural-order comparison: digit runs compare as numbers (a longer run is greater, leading
// zeros counted), digit runs after a '.' in both strings compare as fractions, leading white
// space is ignored and white space runs compare equal. Negative, 0 or positive as a sorts
// before, with or after b. A null string counts as empty.
int naturalCompare(const char* a, const char* b, bool ignoreCase);
int naturalCompareExact(const char* a, const char* b);
int naturalCompareNoCase(const char* a, const char* b);

class TokenList {
public:
    explicit TokenList(char separator);
    TokenList(const std::string& text, char separator);

    // Stores the separator and replaces the tokens with the pieces of text. A missing final
    // separator is implied; tokens are not trimmed; an empty text gives no tokens.
    void tokenize(const std::string& text, char separator);

    // A copy of the token, or the empty text when index is out of range.
    std::string at(int index) const;
    void add(const std::string& token);
    // Removes the first token equal to token, if any.
    void remove(const std::string& token);
    bool contains(const std::string& token) const;
    // The tokens with the separator between neighbours.
    std::string join() const;
    // Empties both vectors, then files each token of this list, in order, under found when
    // other holds an equal token and under notFound otherwise.
    void partition(const TokenList& other, std::vector<std::string>& found,
                   std::vector<std::string>& notFound) const;

    int count() const;
    bool isEmpty() const;
    // Removes the tokens, keeps the separator.
    void clear();

    TokenList& operator+=(const TokenList& other);
    // This list's tokens and separator followed by the other list's tokens.
    TokenList operator+(const TokenList& other) const;

    std::vector<std::string> tokens;
    char separator;
};
