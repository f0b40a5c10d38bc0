/*
 * Keeps an application's settings in a Boost property tree that is read from an XML file in the
 * home directory on construction and written back on destruction. load reads the file with a size
 * cap and rejects NUL bytes and over-deep nesting before the XML parser sees the text. All typed
 * get and set overloads go through two templates that hold the mutex and convert numbers in the
 * classic locale, so they read and write the same way whatever the global locale is. save writes
 * under the same mutex, and refuses when load failed on a file that exists.
 */
#include "gui/core/settings.h"

#include "foundation/env_utils.h"
#include "gui/core/settings_limits.h"
#include "platform/file_descriptor.h"
#include "platform/file_replace.h"
#include "platform/system_error.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <cerrno>
#include <cstdio>
#include <locale>
#include <sstream>

namespace Gui {

namespace {

namespace pt = boost::property_tree;

// Keys such as "window.width" are split at each '.', so every dot in a key is one more level of
// element nesting in the file.
pt::ptree::path_type keyPath(const std::string& key) { return pt::ptree::path_type(key, '.'); }

// A stream translator given an explicit locale; built with std::locale::classic() it parses and
// prints numbers identically under any global locale.
template <class T>
using ClassicTranslator = pt::stream_translator<char, std::char_traits<char>, std::allocator<char>, T>;

// "<file>: <reason>", the way the XML parser words its own errors.
std::string fileError(const std::string& path, const std::string& reason) {
    return pt::xml_parser_error(reason, path, 0).what();
}

// Returns text.size() when the token is missing, so a caller that adds the token length gets a
// position past the end and the next find returns npos, ending the scan.
std::size_t findFrom(const std::string& text, std::size_t pos, const char* token) {
    const std::size_t found = text.find(token, pos);
    return found == std::string::npos ? text.size() : found;
}

// The deepest element nesting of an XML text, found the way the parser reads tags, so that
// the parser never recurses deeper than this says. Comments, processing instructions, CDATA
// and the document type are skipped as the parser skips them; attribute values may hold
// '>'. Stops early once the limit is passed; malformed text is left to the parser.
int elementDepth(const std::string& text, int limit) {
    // depth counts the elements open at the current point; deepest is the most seen and is what is
    // returned.
    int depth = 0, deepest = 0;
    std::size_t pos = 0;
    const std::size_t n = text.size();
    // Stops as soon as deepest reaches limit + 1, since callers only test whether the limit is
    // passed.
    while (deepest <= limit) {
        pos = text.find('<', pos);
        if (pos == std::string::npos) break;
        if (text.compare(pos, 4, "<!--") == 0) {
            pos = findFrom(text, pos + 4, "-->") + 3;
        } else if (text.compare(pos, 9, "<![CDATA[") == 0) {
            pos = findFrom(text, pos + 9, "]]>") + 3;
        } else if (text.compare(pos, 2, "<?") == 0) {
            pos = findFrom(text, pos + 2, "?>") + 2;
        } else if (text.compare(pos, 2, "<!") == 0) {
            // Document type: skip to the first '>' outside the internal subset brackets, so
            // "<!DOCTYPE a [<!ENTITY x 'y'>]>" ends at its last '>', the inner one being seen with
            // brackets at 1.
            int brackets = 0;
            for (pos += 2; pos < n; ++pos) {
                if (text[pos] == '[') ++brackets;
                else if (text[pos] == ']') --brackets;
                else if (text[pos] == '>' && brackets <= 0) break;
            }
            // Steps past the '>', or past the end when none was found.
            ++pos;
        } else if (text.compare(pos, 2, "</") == 0) {
            // A closing tag lowers depth without matching its name; on malformed text depth can go
            // negative, which the parser rejects later.
            --depth;
            pos = findFrom(text, pos + 2, ">") + 1;
        } else {
            // Opening tag: scan to the first '>' outside a quoted attribute value, so <a b="x>y">
            // ends at its final '>'.
            char quote = 0;
            bool selfClosing = false;
            for (++pos; pos < n; ++pos) {
                const char c = text[pos];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    // A tag ending in "/>" opens and closes at once and adds no depth;
                    // "<a><b/></a>" gives deepest 1.
                    selfClosing = text[pos - 1] == '/';
                    break;
                }
            }
            ++pos;
            if (!selfClosing) {
                ++depth;
                if (depth > deepest) deepest = depth;
            }
        }
    }
    return deepest;
}

}  // namespace

// Loads right away; a file that fails to load is only reported, leaving the tree empty.
Settings::Settings(const std::string& name)
    : applicationName(name), directory(getHomeDirectory() + "/"), tree(std::make_unique<pt::ptree>()) {
    std::printf("Using settings from '%s'.\n", fileName().c_str());
    std::fflush(stdout);
    load();
}

// The ErrorValue from save is dropped here, so a failure on destruction shows only on stderr.
Settings::~Settings() { save(); }

std::string Settings::fileName() const { return directory + "com.kelm." + applicationName + ".config"; }

void Settings::load() {
    const std::string path = fileName();
    std::string reason;
    using settings_limits::kMaxSettingsDepth;
    using settings_limits::kMaxSettingsFileBytes;
    // Opened without waiting: a FIFO or device in the file's place fails instead of blocking
    // the start.
    std::string text;
    // text is filled only when failure is 0; the error code picks the message below: ENOENT
    // missing, EFBIG over the cap, EINVAL not a regular file.
    const int failure = platform::readRegularFile(path, kMaxSettingsFileBytes, text);
    if (failure == ENOENT) {
        reason = fileError(path, "cannot open file");
    } else if (failure == EFBIG) {
        reason = fileError(path, "file is larger than " + std::to_string(kMaxSettingsFileBytes) + " bytes");
    } else if (failure == EINVAL) {
        reason = fileError(path, "not a regular file");
    } else if (failure != 0) {
        reason = fileError(path, "cannot open file (" + platform::systemErrorText(failure) + ")");
    } else if (text.find('\0') != std::string::npos) {
        // The parser would stop at it and take the text before it for the whole file.
        reason = fileError(path, "file holds a NUL byte");
    } else if (elementDepth(text, kMaxSettingsDepth) > kMaxSettingsDepth) {
        reason = fileError(path, "elements nested deeper than " + std::to_string(kMaxSettingsDepth) + " levels");
    } else {
        try {
            std::istringstream in(text);
            pt::ptree loaded;
            // trim_whitespace drops whitespace around element text, so "<w> 5 </w>" reads as "5".
            // Parsing into a local tree and swapping only on success keeps the current tree when
            // parsing throws.
            pt::read_xml(in, loaded, pt::xml_parser::trim_whitespace);
            tree->swap(loaded);
        } catch (const pt::xml_parser_error& e) {
            // Parsing from a string stream gives the parser no file name, so the error is
            // rewrapped with the path, keeping its line number.
            reason = pt::xml_parser_error(e.message(), path, e.line()).what();
        }
    }
    if (reason.empty()) return;
    std::fprintf(stderr, "Failed to load settings: %s\n", reason.c_str());
    // Only a missing file is made anew; a file that is there but did not load stays as it
    // is, and this run's settings are not saved over it.
    keepFile = failure != ENOENT;
    // Set for every failure except a missing file, including NUL bytes, excess depth and parse
    // errors; save then refuses to write.
    if (keepFile)
        std::fprintf(stderr,
                     "The settings file '%s' is kept as it is: this run uses the default settings and does not "
                     "save them.\n",
                     path.c_str());
    std::fflush(stderr);
}

template <class T>
T Settings::getValue(const std::string& key, const T& defaultValue) {
    std::lock_guard<std::mutex> lock(mutex);
    // A missing key gives the default.
    const auto child = tree->get_child_optional(keyPath(key));
    if (!child) return defaultValue;
    if constexpr (std::is_same_v<T, std::string>) {
        return child->data();
    } else {
        // Text that does not convert, such as "abc" for an int, gives the default rather than an
        // error.
        const boost::optional<T> value = ClassicTranslator<T>(std::locale::classic()).get_value(child->data());
        return value ? *value : defaultValue;
    }
}

template <class T>
ErrorValue Settings::setValue(const std::string& key, const T& value) {
    std::lock_guard<std::mutex> lock(mutex);
    try {
        // Strings are stored as given, without a translator.
        if constexpr (std::is_same_v<T, std::string>)
            tree->put(keyPath(key), value);
        else
            tree->put(keyPath(key), value, ClassicTranslator<T>(std::locale::classic()));
    } catch (const pt::ptree_bad_data&) {
        // put throws ptree_bad_data when the translator cannot format the value; this is returned
        // as an ErrorValue instead of propagating.
        return ErrorValue("Failed to set value for key %s", key.c_str());
    }
    return ErrorValue();
}

int Settings::get(const std::string& key, int defaultValue) { return getValue(key, defaultValue); }
unsigned int Settings::get(const std::string& key, unsigned int defaultValue) {
    return getValue(key, defaultValue);
}
float Settings::get(const std::string& key, float defaultValue) { return getValue(key, defaultValue); }
double Settings::get(const std::string& key, double defaultValue) { return getValue(key, defaultValue); }
bool Settings::get(const std::string& key, bool defaultValue) { return getValue(key, defaultValue); }
std::string Settings::get(const std::string& key, const std::string& defaultValue) { return getValue(key, defaultValue); }
std::string Settings::get(const std::string& key, const char* defaultValue) {
    // A null default reads as an empty string.
    return getValue(key, std::string(defaultValue != nullptr ? defaultValue : ""));
}

ErrorValue Settings::set(const std::string& key, int value) { return setValue(key, value); }
ErrorValue Settings::set(const std::string& key, unsigned int value) { return setValue(key, value); }
ErrorValue Settings::set(const std::string& key, float value) { return setValue(key, value); }
ErrorValue Settings::set(const std::string& key, double value) { return setValue(key, value); }
ErrorValue Settings::set(const std::string& key, bool value) { return setValue(key, value); }
ErrorValue Settings::set(const std::string& key, const std::string& value) { return setValue(key, value); }
ErrorValue Settings::set(const std::string& key, const char* value) {
    // A null value is stored as an empty string.
    return setValue(key, std::string(value != nullptr ? value : ""));
}

ErrorValue Settings::save() {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string path = fileName();
    std::string reason;
    // keepFile, set by load, stops this run from overwriting a file that exists but did not load.
    if (keepFile) {
        reason = fileError(path, "the file could not be loaded and is kept as it is");
    } else {
        try {
            std::ostringstream out;
            out.imbue(std::locale::classic());
            // Indents four spaces per level and declares utf-8. The whole text is built in memory
            // first, so a writer error throws before replaceFileText touches the file;
            // replaceFileText returns an empty string on success, otherwise a reason.
            pt::write_xml(out, *tree, pt::xml_writer_make_settings<std::string>(' ', 4, "utf-8"));
            reason = platform::replaceFileText(path, out.str());
            if (!reason.empty()) reason = fileError(path, reason);
        } catch (const pt::xml_parser_error& e) {
            reason = pt::xml_parser_error(e.message(), path, e.line()).what();
        }
    }
    if (reason.empty()) return ErrorValue();
    // The same reason is printed to stderr and carried in the returned ErrorValue.
    std::fprintf(stderr, "Faild to save settings: %s\n", reason.c_str());
    std::fflush(stderr);
    ErrorValue failure;
    failure.setMessage("Faild to save settings: " + reason);
    return failure;
}

}  // namespace Gui
