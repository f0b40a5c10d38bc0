/*
 * Implements SequenceName, which parses a printf-style frame pattern into directory, prefix, digit
 * width and postfix, or composes that pattern from the parts. setPattern (which can first clean
 * "/./" on "dr:" paths) hands the pattern to parse, which records the parts and mBaseOffset, the
 * index where the file name starts in the stored pattern. formatFrameName joins the pattern text
 * up to that offset, the prefix, the padded number and the postfix. newFrameName, frameName and
 * dump are built on top of it.
 */
#include "clipio/sequence_name.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "clipio/digit_text.h"
#include "foundation/logger.h"

namespace {

// On "dr:" paths (either case) every separator followed by '.' and another separator is
// reduced to the first separator.
std::string cleanDotFolders(const std::string& pattern) {
    // Only patterns that begin with "dr:" in either case are changed; any other text, including
    // one shorter than three characters, is returned unchanged.
    if (pattern.size() < 3 || (pattern[0] != 'd' && pattern[0] != 'D') || (pattern[1] != 'r' && pattern[1] != 'R') ||
        pattern[2] != ':')
        return pattern;
    std::string cleaned;
    cleaned.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        cleaned += pattern[i];
        // After a separator is appended, the '.' and the following separator are skipped, so
        // "dr:/a/./b" becomes "dr:/a/b"; the skipped separator is not examined again.
        if (isPathSeparator(pattern[i]) && i + 2 < pattern.size() && pattern[i + 1] == '.' &&
            isPathSeparator(pattern[i + 2]))
            i += 2;
    }
    return cleaned;
}

// Gives dump's log lines a printable text for absent parts.
const char* orNull(const char* text) { return text ? text : "(null)"; }

}  // namespace

SequenceName::SequenceName(const char* pattern, int32_t flags) { setPattern(pattern, flags); }

SequenceName::SequenceName(const char* directory, const char* prefix, int32_t digits, const char* postfix) {
    set(directory, prefix, digits, postfix);
}

void SequenceName::set(const char* directory, const char* prefix, int32_t digits, const char* postfix) {
    mDirectory = directory ? std::optional<std::string>(directory) : std::nullopt;
    mPrefix = prefix ? std::optional<std::string>(prefix) : std::nullopt;
    mPostfix = postfix ? std::optional<std::string>(postfix) : std::nullopt;
    mDigits = digits;
    // The parts given are still stored, but when any of them is null no pattern is composed and
    // the value is bad.
    if (!directory || !prefix || !postfix) {
        mGood = false;
        return;
    }
    // A width of 0 adds no conversion at all. For ("D:/shots", "plate.", 4, ".krf") the pattern is
    // "D:/shots/plate.%04d.krf" and mBaseOffset is 9, just past the '/' inserted here.
    std::string conversion;
    if (digits > 0)
        conversion = "%0" + std::to_string(digits) + "d";
    else if (digits < 0)
        conversion = "%d";
    mSequenceName = *mDirectory + '/' + *mPrefix + conversion + *mPostfix;
    mBaseOffset = static_cast<int32_t>(mDirectory->size() + 1);
    mGood = true;
}

ErrorValue SequenceName::setPattern(const char* pattern, int32_t flags) {
    // A null pattern also drops the stored one, so fullName and namePattern give null afterwards.
    if (!pattern) {
        mSequenceName.reset();
        mGood = false;
        return ErrorValue("NULL pointer m_SequenceName.");
    }
    mSequenceName = (flags & CleanDotFolders) ? cleanDotFolders(pattern) : std::string(pattern);
    return parse(flags);
}

ErrorValue SequenceName::parse(int32_t flags) {
    // The parts are cleared first, so a refused pattern leaves them absent while mSequenceName
    // keeps the refused text.
    mDirectory.reset();
    mPrefix.reset();
    mPostfix.reset();
    mDigits = 0;
    mBaseOffset = 0;

    const std::string& pattern = *mSequenceName;
    auto fail = [&](ErrorValue error) {
        mGood = false;
        return error;
    };

    // Only the first '%' and the first 'd' after it count; a second '%' anywhere later refuses the
    // pattern, as does a byte below 10 between the '%' and the 'd'.
    const size_t percent = pattern.find('%');
    size_t d = std::string::npos;
    const size_t lastSeparator = pattern.find_last_of("/\\");
    if (percent != std::string::npos) {
        d = pattern.find('d', percent + 1);
        bool valid = d != std::string::npos && pattern.find('%', percent + 1) == std::string::npos;
        // The conversion belongs to the file name: a separator after it would split it.
        if (valid && lastSeparator != std::string::npos && lastSeparator > percent) valid = false;
        for (size_t i = percent + 1; valid && i < d; ++i)
            if (static_cast<unsigned char>(pattern[i]) < 10) valid = false;
        if (!valid) return fail(ErrorValue("missing or invalid format specifier in '%s'", pattern.c_str()));
    } else if (!(flags & AcceptPlainName)) {
        return fail(ErrorValue("missing format specifier in '%s'", pattern.c_str()));
    }

    int32_t digits = 0;
    if (percent != std::string::npos) {
        // A bare "%d" is taken as width 1, not as the plain decimal form that a negative width
        // gives.
        if (d == percent + 1) {
            digits = 1;
        } else {
            const char* begin = pattern.c_str() + percent + 1;
            char* end = nullptr;
            errno = 0;
            // The width text must run exactly up to the 'd': "%04d" gives 4 and "%-3d" gives -3
            // (plain decimal), while "%4.2d" stops strtol at '.' and is refused, as are a zero
            // width and values outside int32_t.
            const long width = std::strtol(begin, &end, 10);
            if (end != pattern.c_str() + d || width == 0 || errno == ERANGE || width > INT32_MAX || width < INT32_MIN)
                return fail(ErrorValue("format specifier in %s does not specify integer numbers", pattern.c_str()));
            digits = static_cast<int32_t>(width);
        }
    }

    // For "D:/shots/a/plate.%04d.krf" the last separator is at index 10, so the directory is
    // "D:/shots/a", the name starts at 11, the prefix is "plate." and the postfix ".krf"; without
    // a separator the directory is empty and the name starts at 0.
    const size_t nameStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
    mDirectory = lastSeparator == std::string::npos ? std::string() : pattern.substr(0, lastSeparator);
    if (percent != std::string::npos) {
        mPrefix = pattern.substr(nameStart, percent - nameStart);
        mPostfix = pattern.substr(d + 1);
    } else {
        // An accepted plain name keeps the whole file name as prefix with width 0, so every frame
        // name is that same name.
        mPrefix = pattern.substr(nameStart);
        mPostfix = std::string();
    }
    mDigits = digits;
    mBaseOffset = static_cast<int32_t>(nameStart);
    mGood = true;
    return ErrorValue();
}

void SequenceName::clear() {
    mDirectory.reset();
    mPrefix.reset();
    mPostfix.reset();
    mSequenceName.reset();
    mDigits = 0;
    mBaseOffset = 0;
    // A cleared value counts as both good and empty.
    mGood = true;
}

const char* SequenceName::namePattern() const {
    if (!mSequenceName) return nullptr;
    return mSequenceName->c_str() + mBaseOffset;
}

std::optional<std::string> SequenceName::formatFrameName(int32_t n) const {
    // Width 0 ignores n, so a negative frame number is refused only when a number would be
    // written.
    if (n < 0 && mDigits != 0) {
        logError("invalid (negative) frame number %d", n);
        return std::nullopt;
    }
    std::string number;
    if (mDigits != 0) number = zeroPadded(n, mDigits > 0 ? static_cast<size_t>(mDigits) : 0);
    // The directory is taken from the stored pattern up to mBaseOffset, so its separator is kept
    // as written, '\\' included; without a stored pattern the name starts with the prefix.
    std::string name = mSequenceName ? mSequenceName->substr(0, static_cast<size_t>(mBaseOffset)) : std::string();
    name += mPrefix.value_or("");
    name += number;
    name += mPostfix.value_or("");
    return name;
}

std::unique_ptr<char[]> SequenceName::newFrameName(int32_t n) const {
    const std::optional<std::string> name = formatFrameName(n);
    if (!name) return nullptr;
    // The nothrow allocation turns an allocation failure into a logged null result rather than an
    // exception; the copy includes the terminating NUL.
    std::unique_ptr<char[]> copy(new (std::nothrow) char[name->size() + 1]);
    if (!copy) {
        logError("cannot allocate string of length %d", static_cast<int>(name->size() + 1));
        return nullptr;
    }
    std::memcpy(copy.get(), name->c_str(), name->size() + 1);
    return copy;
}

std::string SequenceName::frameName(int32_t n) const { return formatFrameName(n).value_or(std::string()); }

void SequenceName::dump() const {
    logMessage("dump of SequenceName:");
    logMessage("    status    : %s", mGood ? "good" : "bad");
    logMessage("    full name : '%s'", orNull(fullName()));
    logMessage("    base name : '%s'", orNull(namePattern()));
    logMessage("    parts     : (%s,%s,%d,%s)", orNull(directory()), orNull(prefix()), mDigits, orNull(postfix()));
}
