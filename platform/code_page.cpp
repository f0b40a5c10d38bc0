#include "platform/code_page.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace platform {

namespace {

std::string charsetOfUserLocale() {
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return "UTF-8";
    const char* codeset = nl_langinfo_l(CODESET, loc);
    std::string charset = codeset != nullptr ? codeset : "";
    freelocale(loc);
    // Plain ASCII (the C locale) cannot name bytes above 0x7F; such bytes are taken as UTF-8.
    if (charset.empty() || charset == "ANSI_X3.4-1968" || charset == "ASCII" ||
        charset == "US-ASCII")
        return "UTF-8";
    return charset;
}

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string localCharset() {
    static const std::string charset = charsetOfUserLocale();
    return charset;
}

bool isUtf8Charset(const std::string& charset) {
    std::string folded;
    for (char c : charset) {
        if (c == '-' || c == '_') continue;
        folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return folded == "UTF8";
}

std::string convertCharset(const std::string& text, const std::string& from, const std::string& to) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};

    std::string input(text.c_str());  // up to the first zero byte
    const bool fromUtf8 = isUtf8Charset(from);
    std::string out;
    out.reserve(input.size());

    char* inPtr = input.data();
    size_t inLeft = input.size();
    char buffer[512];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // EILSEQ or EINVAL: a character the target lacks, or bad or cut input. Put the
        // default character and step over the whole character (all of a UTF-8 sequence).
        out += '?';
        ++inPtr;
        --inLeft;
        while (fromUtf8 && inLeft > 0 && isContinuationByte(static_cast<unsigned char>(*inPtr))) {
            ++inPtr;
            --inLeft;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Finish a stateful target encoding.
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1))
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
    iconv_close(cd);
    return out;
}

}  // namespace platform
