/*
 * String helpers that edit text in place or return new copies, and TokenList, whose public tokens
 * vector and separator are set together by tokenize and then read by at, join, contains and
 * partition. The free functions do not depend on each other. naturalCompare walks two cursors
 * through a loop that handles white space, fractions after dots, digit runs and single bytes in
 * turn, and its two named variants only fix its ignoreCase flag. The white-space tests in the
 * anonymous namespace use the C library classification, while trimmedInGlobalLocale asks the
 * global C++ locale.
 */
#include "foundation/text_utils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale>

namespace {

// The cast to unsigned char comes first because passing a negative char, which is any byte above
// 0x7F, to isspace or tolower is undefined.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The result is an unsigned byte either way, so the differences in naturalCompare sort bytes above
// 0x7F after ASCII.
unsigned char lowerByte(char c, bool ignoreCase) {
    const auto u = static_cast<unsigned char>(c);
    return ignoreCase ? static_cast<unsigned char>(std::tolower(u)) : u;
}

}  // namespace

unsigned replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return 0;
    unsigned count = 0;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Resuming past the inserted text means new text is never searched again: "aaa" with "a"
        // replaced by "aa" gives 3 replacements and "aaaaaa", not an endless loop.
        pos += to.size();
        ++count;
    }
    return count;
}

std::vector<std::string> splitString(const std::string& separator, const std::string& text) {
    if (separator.empty()) return {text};
    std::vector<std::string> pieces;
    size_t start = 0;
    // The <= lets a separator at the very end produce a final empty piece. For "a," and ",", the
    // loop yields "a" and sets start to 2, which equals the size. find then fails and gives "",
    // and start moves past the size.
    while (start <= text.size()) {
        size_t pos = text.find(separator, start);
        if (pos == std::string::npos) pos = text.size();
        pieces.push_back(text.substr(start, pos - start));
        start = pos + separator.size();
    }
    return pieces;
}

unsigned stringToUInt(const std::string& text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        errno = 0;
        unsigned long long v = std::strtoull(text.c_str() + 2, nullptr, 16);
        // strtoull reports overflow through errno, and any hex value past 32 bits saturates to
        // UINT32_MAX.
        if (errno == ERANGE || v > UINT32_MAX) return UINT32_MAX;
        return static_cast<unsigned>(v);
    }
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    // Decimal values saturate at the signed 32-bit range before negatives wrap through int32_t:
    // "-1" gives 4294967295 and "5000000000" gives 2147483647.
    v = std::clamp<long long>(v, INT32_MIN, INT32_MAX);
    return static_cast<unsigned>(static_cast<int32_t>(v));
}

void trimRight(std::string& text) {
    size_t end = text.size();
    while (end > 0 && isSpace(text[end - 1])) --end;
    text.erase(end);
}

void trimLeft(std::string& text) {
    size_t start = 0;
    while (start < text.size() && isSpace(text[start])) ++start;
    text.erase(0, start);
}

void trim(std::string& text) {
    trimRight(text);
    trimLeft(text);
}

std::string trimmedInGlobalLocale(const std::string& text) {
    // A default-constructed std::locale is a copy of the global C++ locale at this call, and its
    // ctype facet decides what counts as space.
    const std::locale locale;
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(text[begin], locale)) ++begin;
    while (end > begin && std::isspace(text[end - 1], locale)) --end;
    return text.substr(begin, end - begin);
}

char* strndupZero(const char* text, size_t limit) {
    // strnlen reads at most limit bytes, so text need not be terminated within them.
    const size_t n = text != nullptr ? strnlen(text, limit) : 0;
    // calloc zero-fills, so the byte after the copy is always the terminator. The n > 0 test keeps
    // memcpy from being handed a null text.
    char* out = static_cast<char*>(std::calloc(n + 1, 1));
    if (out != nullptr && n > 0) std::memcpy(out, text, n);
    return out;
}

int integerLog2(int value) {
    if (value <= 0) return 0;
    int exponent = 0;
    // frexp sets e so that value = mantissa × 2^e with the mantissa in [0.5, 1), so e − 1 is the
    // floor of log2: 8 is 0.5 × 2^4 and gives 3. Above 2^24 the float may round up, so 2^25 − 1
    // becomes 2^25 and gives 25.
    std::frexp(static_cast<float>(value), &exponent);
    return exponent - 1;
}

int naturalCompare(const char* a, const char* b, bool ignoreCase) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    while (isSpace(*a)) ++a;
    while (isSpace(*b)) ++b;
    for (;;) {
        // When both cursors are at white space or at the end, runs of any length are skipped
        // together. So "a  b" equals "a b", trailing white space is ignored, and if a then ends, b
        // alone decides equality.
        if ((isSpace(*a) || *a == '\0') && (isSpace(*b) || *b == '\0')) {
            while (isSpace(*a)) ++a;
            while (isSpace(*b)) ++b;
            if (*a == '\0') return *b == '\0' ? 0 : -1;
        }
        // Reaching here with b exhausted means a still has a character, so a sorts after b.
        if (*b == '\0') return 1;

        // Both dots are consumed. Digits that follow on both sides compare as a fraction, so "1.5"
        // sorts after "1.25" and "1.50" after "1.5". If either side has no digit, matching resumes
        // after the dots.
        if (*a == '.' && *b == '.') {
            ++a;
            ++b;
            if (isDigit(*a) && isDigit(*b)) {
                // Fraction digits compare from the left.
                while (isDigit(*a) && isDigit(*b)) {
                    if (*a != *b) return *a - *b;
                    ++a;
                    ++b;
                }
                if (isDigit(*a)) return 1;
                if (isDigit(*b)) return -1;
            }
            continue;
        }

        // The longer digit run wins before any digit is read, so "10" > "9" and "007" > "7". Runs
        // of equal length decide at their first differing digit and return the difference of those
        // characters.
        if (isDigit(*a) && isDigit(*b)) {
            size_t lenA = 0, lenB = 0;
            while (isDigit(a[lenA])) ++lenA;
            while (isDigit(b[lenB])) ++lenB;
            if (lenA != lenB) return lenA > lenB ? 1 : -1;
            for (size_t i = 0; i < lenA; ++i)
                if (a[i] != b[i]) return a[i] - b[i];
            a += lenA;
            b += lenB;
            continue;
        }

        // A space against a non-space also lands here and compares as the byte ' ', and an ended a
        // compares as 0, so it sorts first.
        const unsigned char ca = lowerByte(*a, ignoreCase);
        const unsigned char cb = lowerByte(*b, ignoreCase);
        if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        ++a;
        ++b;
    }
}

int naturalCompareExact(const char* a, const char* b) { return naturalCompare(a, b, false); }
int naturalCompareNoCase(const char* a, const char* b) { return naturalCompare(a, b, true); }

TokenList::TokenList(char sep) : separator(sep) {}

TokenList::TokenList(const std::string& text, char sep) : separator(sep) { tokenize(text, sep); }

// Leading and inner empty tokens are kept, but a trailing separator adds none: "a,,b," with ','
// gives "a", "", "b". An empty text gives no tokens, unlike splitString.
void TokenList::tokenize(const std::string& text, char sep) {
    separator = sep;
    tokens.clear();
    if (text.empty()) return;
    size_t start = 0;
    for (;;) {
        const size_t pos = text.find(separator, start);
        if (pos == std::string::npos) {
            // The implied final separator: the rest is the last token unless it is empty.
            if (start < text.size()) tokens.push_back(text.substr(start));
            return;
        }
        tokens.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

std::string TokenList::at(int index) const {
    // An out-of-range index cannot be told apart from a stored empty token.
    if (index < 0 || static_cast<size_t>(index) >= tokens.size()) return {};
    return tokens[static_cast<size_t>(index)];
}

void TokenList::add(const std::string& token) { tokens.push_back(token); }

void TokenList::remove(const std::string& token) {
    auto it = std::find(tokens.begin(), tokens.end(), token);
    if (it != tokens.end()) tokens.erase(it);
}

bool TokenList::contains(const std::string& token) const {
    return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

// A trailing separator dropped by tokenize is not restored, so tokenize followed by join can give
// a shorter text.
std::string TokenList::join() const {
    std::string out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) out += separator;
        out += tokens[i];
    }
    return out;
}

void TokenList::partition(const TokenList& other, std::vector<std::string>& found,
                          std::vector<std::string>& notFound) const {
    found.clear();
    notFound.clear();
    // Each lookup is a linear search of other, so the cost grows with the product of both lengths.
    // Duplicate tokens in this list are each filed.
    for (const std::string& token : tokens) (other.contains(token) ? found : notFound).push_back(token);
}

int TokenList::count() const { return static_cast<int>(tokens.size()); }
bool TokenList::isEmpty() const { return tokens.empty(); }
void TokenList::clear() { tokens.clear(); }

TokenList& TokenList::operator+=(const TokenList& other) {
    // Copy first: other may be this list.
    const std::vector<std::string> more = other.tokens;
    tokens.insert(tokens.end(), more.begin(), more.end());
    return *this;
}

TokenList TokenList::operator+(const TokenList& other) const {
    TokenList sum = *this;
    sum += other;
    return sum;
}
