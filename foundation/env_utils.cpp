/*
 * Reads home, user and branch names from environment variables with fixed fallbacks, wraps the
 * platform's system error texts, and converts text between the local character set and UTF-8 by
 * mapping the two known code page numbers to charset names.
 */
#include "foundation/env_utils.h"

#include "foundation/error_value.h"
#include "platform/code_page.h"
#include "platform/system_error.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Maps a code page number to a charset name; false for any other number, which makes
// convertCodePage return empty.
bool charsetOf(unsigned codePage, std::string& charset) {
    if (codePage == kCodePageLocal) {
        charset = platform::localCharset();
        return true;
    }
    if (codePage == kCodePageUtf8) {
        charset = "UTF-8";
        return true;
    }
    return false;
}

}  // namespace

std::string getHomeDirectory() {
    if (const char* home = std::getenv("HOME")) return home;
    const char* drive = std::getenv("HOMEDRIVE");
    const char* path = std::getenv("HOMEPATH");
    if (drive != nullptr && path != nullptr) {
        // Example: HOMEDRIVE "C:" and HOMEPATH "\Users\x" give "C:/Users/x".
        std::string home = std::string(drive) + path;
        for (char& c : home)
            if (c == '\\') c = '/';
        return home;
    }
    return ".";
}

std::string getUserName() {
    if (const char* name = std::getenv("USERNAME")) return name;
    if (const char* name = std::getenv("USER")) return name;
    return "UnknownUser";
}

std::string getBuildBranch() {
    if (const char* branch = std::getenv("ORVET_VERSION")) return branch;
    return "UnknownBranch";
}

const char* lastErrorText() {
    // Reused on every call from the same thread, so the returned pointer is overwritten by that
    // thread's next call.
    thread_local std::string text;
    text = platform::lastSystemErrorText();
    return text.c_str();
}

std::string windowsErrorText() {
    // errno is read once, before the formatting calls can change it.
    const int err = errno;
    return formatString("Failed with error %d: %s", err, platform::systemErrorText(err).c_str());
}

std::string convertCodePage(const std::string& text, unsigned fromCodePage, unsigned toCodePage) {
    std::string from, to;
    if (!charsetOf(fromCodePage, from) || !charsetOf(toCodePage, to)) return {};
    // Rebuilding from c_str() stops the copy at the first zero byte, matching what the conversion
    // sees; two UTF-8 spellings count as the same set.
    if (from == to || (platform::isUtf8Charset(from) && platform::isUtf8Charset(to)))
        return std::string(text.c_str());
    return platform::convertCharset(text, from, to);
}

std::string localToUtf8(const std::string& text) {
    return convertCodePage(text, kCodePageLocal, kCodePageUtf8);
}

std::string utf8ToLocal(const std::string& text) {
    return convertCodePage(text, kCodePageUtf8, kCodePageLocal);
}
