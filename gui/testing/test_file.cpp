/*
 * Reads and writes the XML file of a GUI test: a header line, one event element per recorded
 * action, and a fixed closing line, all ending in CR LF. Appending seeks back over the closing
 * line and writes the event, its end tag and the closing line again, so the file stays complete
 * after each event. Loading reads a size-limited regular file, checks its nesting depth and XML,
 * and parses it with TinyXML into events_. When ids are not consecutive or timestamps do not rise,
 * it sorts the events by time, renumbers them and rewrites the file. The object keeps path_, the
 * window size, appVersion_, events_ and eventText_, which appendEvent sets before write uses it.
 */
#include "gui/testing/test_file.h"

#include "foundation/checked_math.h"
#include "foundation/xml_text.h"
#include "gui/testing/test_file_limits.h"
#include "platform/file_descriptor.h"
#include "platform/file_replace.h"

#include <tinyxml.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

namespace Gui {
namespace {

// write() seeks back exactly closingLineLength bytes, so this text and that constant must agree,
// as the static_assert checks.
constexpr char kClosingLine[] = "</guiTest>\r\n";
constexpr char kEventEnd[] = "    </event>\r\n";
static_assert(sizeof(kClosingLine) - 1 == GuiTestFile::closingLineLength);

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

ErrorValue createError() { return ErrorValue(23499, "Failed to create file."); }
ErrorValue closeError() { return ErrorValue(23500, "Failed to close file."); }

// Writes all bytes and closes the stream; false when either fails.
bool writeAndClose(File file, const std::string& bytes) {
    // Empty content skips fwrite. The flush result and the close result are both required.
    // release() hands the stream to fclose so that the unique_ptr does not close it a second time.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    const bool flushed = std::fflush(file.get()) == 0;
    return std::fclose(file.release()) == 0 && written && flushed;
}

// A decimal number as the file holds it: optional '-' (signed only), then digits, nothing
// else, within [0 or INT_MIN, INT_MAX].
std::optional<int> parseDecimal(const std::string& text, bool allowSign) {
    std::size_t i = 0;
    bool negative = false;
    if (allowSign && !text.empty() && text[0] == '-') {
        negative = true;
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isdigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > int64_t{2147483648}) return std::nullopt;
    }
    if (negative) value = -value;
    return foundation::checkedCast<int>(value);
}

// A timestamp as duration() reads it: empty counts as 0, a bad text also as 0 (load refuses
// such files, so only events built elsewhere can hold one).
int timestampValue(const std::string& text) {
    if (text.empty()) return 0;
    return parseDecimal(text, false).value_or(0);
}

// The bad text is cut to 64 characters for the message.
ErrorValue numberError(const char* attribute, const std::string& text) {
    return ErrorValue("The %s attribute '%s' is not a decimal number in range.", attribute,
                      text.substr(0, 64).c_str());
}

// The test file opened without waiting (a FIFO or device at its path fails instead of
// blocking), only when it is a regular file: created and emptied (create), or as it is.
File openRegular(const std::string& path, bool create) {
    // An open failure yields an empty File. When fdopen fails, the descriptor is closed here,
    // since no stream owns it yet.
    const int descriptor = platform::openRegularReadWrite(path, create);
    if (descriptor < 0) return File();
    // "wb" empties a new file. "r+b" allows the tail to be read and then overwritten in place.
    File file(::fdopen(descriptor, create ? "wb" : "r+b"));
    if (!file) ::close(descriptor);
    return file;
}

}  // namespace

std::string xmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

GuiTestFile::GuiTestFile(const std::string& path, int windowWidth, int windowHeight,
                         const std::string& appVersion, bool load)
    : path_(path), windowWidth_(windowWidth), windowHeight_(windowHeight), appVersion_(appVersion) {
    // Only load errors are printed. A failure to create the file is dropped here.
    const ErrorValue result = load ? this->load() : write(true);
    if (load && result.isError) std::cerr << "caught exception reading test file: " << result.message << '\n';
}

// The header includes the closing line, so a freshly created file is already a complete, empty
// guiTest document.
std::string GuiTestFile::formatHeader(const std::string& appVersion, int windowWidth, int windowHeight) {
    // Built by concatenation rather than by placeholder substitution, so that a value
    // holding a placeholder text cannot be substituted again.
    return "<?xml version=\"1.0\"?>\r\n<guiTest version=\"1.0\" appVersion=\"" + xmlEscape(appVersion) +
           "\" windowWidth=\"" + std::to_string(windowWidth) + "\" windowHeight=\"" +
           std::to_string(windowHeight) + "\">\r\n" + kClosingLine;
}

// Produces the start tag and the parameter lines but not the end tag. Every caller appends
// kEventEnd itself.
std::string GuiTestFile::formatEvent(const TestEvent& event) {
    std::string text = "    <event id=\"" + std::to_string(event.id) + "\" action=\"" +
                       xmlEscape(testEventActionToString(event.action)) + "\" type=\"" +
                       xmlEscape(testObjectTypeToString(event.objectType)) + "\" typeName=\"" +
                       xmlEscape(event.typeName) + "\" timestamp=\"" + xmlEscape(event.timestamp) + "\">\r\n";
    for (const TestEventParam& p : event.params) {
        text += "        <";
        text += testEventTagToString(p.tag);
        text += " value=\"";
        text += xmlEscape(p.value);
        text += "\"/>\r\n";
    }
    return text;
}

ErrorValue GuiTestFile::appendEvent(const TestEvent& event) {
    eventText_ = formatEvent(event);
    return write(false);
}

ErrorValue GuiTestFile::write(bool create) {
    if (create) {
        File file = openRegular(path_, true);
        if (!file) return createError();
        if (!writeAndClose(std::move(file), formatHeader(appVersion_, windowWidth_, windowHeight_)))
            return closeError();
        return {};
    }
    File file = openRegular(path_, false);
    if (!file) return createError();
    // Finds the end offset. An offset of 0 means an empty file that still needs its header.
    if (fseeko(file.get(), 0, SEEK_END) != 0) return createError();
    const off_t end = ftello(file.get());
    if (end < 0) return createError();
    if (end == 0) {
        // An empty file gets the header and then the event, so that a success means the
        // event is in the file.
        std::string content = formatHeader(appVersion_, windowWidth_, windowHeight_);
        // The header's closing line is cut off so that the event can go before it.
        content.resize(content.size() - closingLineLength);
        if (!writeAndClose(std::move(file), content + eventText_ + kEventEnd + kClosingLine)) return closeError();
        return {};
    }
    // Only a file that ends in exactly the closing line is appended to: anything else (a
    // file edited by hand, a truncated one) would be corrupted by writing over its tail.
    char tail[closingLineLength];
    // The closing line must be at the very end, byte for byte, including its CR LF.
    if (end < closingLineLength || fseeko(file.get(), -closingLineLength, SEEK_END) != 0 ||
        std::fread(tail, 1, sizeof tail, file.get()) != sizeof tail ||
        std::memcmp(tail, kClosingLine, sizeof tail) != 0) {
        ErrorValue error = createError();
        return error.append("The test file %s does not end with the closing line.", path_.c_str());
    }
    // Seeking again returns to the start of the closing line after fread moved past it. The C
    // stream rules also require a positioning call between reading and writing.
    if (fseeko(file.get(), -closingLineLength, SEEK_END) != 0) return createError();
    if (!writeAndClose(std::move(file), eventText_ + kEventEnd + kClosingLine)) return closeError();
    return {};
}

ErrorValue GuiTestFile::load() {
    events_.clear();
    // A file known to be too big is refused before a byte is read.
    std::error_code sizeError;
    // A failure to get the size is ignored here, because readRegularFile enforces the same limit.
    const std::uintmax_t size = std::filesystem::file_size(path_, sizeError);
    if (!sizeError && size > test_file_limits::kMaxFileBytes)
        return ErrorValue("The test file %s is larger than %zu MiB.", path_.c_str(),
                          test_file_limits::kMaxFileBytes / (1024 * 1024));
    // Read without waiting: a FIFO or device at the path fails to open instead of blocking.
    std::string text;
    // readRegularFile gives 0 on success and EFBIG when the file is over the limit. Any other code
    // is reported as a failure to open.
    const int failure = platform::readRegularFile(path_, test_file_limits::kMaxFileBytes, text);
    if (failure == EFBIG)
        return ErrorValue("The test file %s is larger than %zu MiB.", path_.c_str(),
                          test_file_limits::kMaxFileBytes / (1024 * 1024));
    if (failure != 0) return ErrorValue("XML parsing error 'Failed to open file' at line 1, column 1.");
    return parse(text);
}

ErrorValue GuiTestFile::parse(const std::string& raw) {
    // TinyXML's own file loader turns CR LF into LF before parsing; do the same.
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Only a CR followed by LF is dropped. A lone CR stays in the text.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text += raw[i];
    }
    const foundation::XmlText xml(text, foundation::XmlEncoding::kUtf8);
    // Depth is checked before other refusals, so a deeply nested file always gets the depth
    // message.
    if (xml.depth() > static_cast<std::size_t>(test_file_limits::kMaxDepth))
        return ErrorValue("The test file %s nests elements deeper than %d levels.", path_.c_str(),
                          test_file_limits::kMaxDepth);
    if (!xml.refusal().empty())
        return ErrorValue("XML parsing error '%s' at line %d, column %d.", xml.refusal().c_str(), xml.refusalRow(),
                          xml.refusalColumn());
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error())
        return ErrorValue("XML parsing error '%s' at line %d, column %d.", doc.ErrorDesc(), doc.ErrorRow() + 1,
                          doc.ErrorCol() + 1);

    const TiXmlElement* root = doc.FirstChildElement("guiTest");
    if (root == nullptr) return ErrorValue("No guiTest element found.");

    // Both sizes are required, signed decimal, and within the limits, and windowWidth_ and
    // windowHeight_ change only when both pass. "abc" gives the number error, while 0 is a number
    // but may still fall outside the range.
    const char* names[2] = {"windowWidth", "windowHeight"};
    int sizes[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const char* value = root->Attribute(names[i]);
        if (value == nullptr) return ErrorValue("No %s attribute found.", names[i]);
        const std::optional<int> number = parseDecimal(value, true);
        if (!number) return numberError(names[i], value);
        if (*number < test_file_limits::kMinWindowSize || *number > test_file_limits::kMaxWindowSize)
            return ErrorValue("The %s attribute %d is outside %d to %d.", names[i], *number,
                              test_file_limits::kMinWindowSize, test_file_limits::kMaxWindowSize);
        sizes[i] = *number;
    }
    windowWidth_ = sizes[0];
    windowHeight_ = sizes[1];
    // Without the attribute, appVersion_ keeps the constructor's value.
    if (const char* version = root->Attribute("appVersion")) appVersion_ = version;

    std::vector<TestEvent> events;
    std::vector<int> times;
    for (const TiXmlElement* e = root->FirstChildElement("event"); e != nullptr; e = e->NextSiblingElement("event")) {
        TestEvent event;
        // An event without an id gets -1.
        event.id = -1;
        if (const char* id = e->Attribute("id")) {
            const std::optional<int> number = parseDecimal(id, true);
            if (!number) return numberError("id", id);
            event.id = *number;
        }
        const char* action = e->Attribute("action");
        // A missing or unknown action text becomes ACTION_UNSPECIFIED, and the object type follows
        // the same rule.
        event.action = action != nullptr ? testEventActionFromString(action) : ACTION_UNSPECIFIED;
        const char* type = e->Attribute("type");
        event.objectType = type != nullptr ? testObjectTypeFromString(type) : OBJECT_UNSPECIFIED;
        if (const char* typeName = e->Attribute("typeName")) event.typeName = typeName;
        if (const char* timestamp = e->Attribute("timestamp")) event.timestamp = timestamp;
        int time = 0;
        // An empty or missing timestamp counts as time 0. A present but non-decimal one fails the
        // whole load.
        if (!event.timestamp.empty()) {
            const std::optional<int> number = parseDecimal(event.timestamp, false);
            if (!number) return numberError("timestamp", event.timestamp);
            time = *number;
        }
        // Parameters are collected in tag order rather than file order, taking only the first
        // child with each tag name, from tag 0 up to TAG_SCREENSHOT_DATA. A child without a value
        // attribute gives "".
        for (TestEventTag tag = TAG_GUI_TEST; tag <= TAG_SCREENSHOT_DATA; ++tag) {
            const TiXmlElement* param = e->FirstChildElement(testEventTagToString(tag).c_str());
            if (param == nullptr) continue;
            const char* value = param->Attribute("value");
            event.addParam(tag, value != nullptr ? value : "");
        }
        events.push_back(std::move(event));
        times.push_back(time);
    }

    bool inOrder = true;
    // Requires consecutive ids and strictly rising times. Ids 0,1,2 with times 10,20,30 pass,
    // while equal times 10,10 fail. The INT32_MAX guard keeps id + 1 from overflowing.
    for (std::size_t i = 1; i < events.size() && inOrder; ++i)
        inOrder = events[i - 1].id < INT32_MAX && events[i].id == events[i - 1].id + 1 && times[i] > times[i - 1];
    if (inOrder) {
        events_ = std::move(events);
        return {};
    }

    std::cerr << "fixing timestamp and/ or id order in " << path_ << '\n';
    std::vector<std::size_t> order(events.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The stable sort keeps events with equal times in file order. For times 30,10,20 the order
    // becomes 1,2,0, and the ids are then renumbered 0, 1, 2.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
    events_.reserve(events.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        events_.push_back(std::move(events[order[i]]));
        events_.back().id = static_cast<int>(i);
    }
    // The repaired events replace the file on disk. Its failure is returned, but events_ already
    // holds the repaired list.
    return rewrite();
}

ErrorValue GuiTestFile::rewrite() {
    std::string content = formatHeader(appVersion_, windowWidth_, windowHeight_);
    // The same layout as appending: the header without its closing line, each event with its end
    // tag, then the closing line.
    content.resize(content.size() - closingLineLength);
    for (const TestEvent& event : events_) {
        content += formatEvent(event);
        content += kEventEnd;
    }
    content += kClosingLine;

    // The repaired file replaces the original only once it is complete.
    if (!platform::replaceFileText(path_, content).empty()) return createError();
    return {};
}

// The time from the first to the last event, in the timestamps' milliseconds. It is 0 for no
// events or one event.
int GuiTestFile::duration() const {
    if (events_.empty()) return 0;
    return timestampValue(events_.back().timestamp) - timestampValue(events_.front().timestamp);
}

// Returns the event's time after the first event, or -1 for an index outside events_.
int GuiTestFile::timestampOffset(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= events_.size()) return -1;
    return timestampValue(events_[static_cast<std::size_t>(index)].timestamp) - timestampValue(events_[0].timestamp);
}

}  // namespace Gui
