// The GUI test file: an XML file that a recording is appended to one event at a time and a
// playback reads.
//
// Layout (every line ends with CR LF, written explicitly):
//   <?xml version="1.0"?>
//   <guiTest version="1.0" appVersion="..." windowWidth="..." windowHeight="...">
//       <event id=".." action=".." type=".." typeName=".." timestamp="..">
//           <x value=".."/>
//       </event>
//   </guiTest>
// Attribute values are XML-escaped on writing. An append seeks back over the 12-byte closing
// line "</guiTest>" CR LF and writes the event and the closing line again, so the file is
// well-formed after every event and never rewritten while recording.
//
// The file is outside input when loaded: it is opened without waiting (a FIFO or device at
// its path fails to open, as does anything but a regular file), and a file over
// test_file_limits::kMaxFileBytes, nested deeper than kMaxDepth or with an element of more
// attributes than foundation::kMaxXmlAttributes is refused before TinyXML sees it; ids,
// window sizes and timestamps are parsed with checks. Every problem is returned as an
// ErrorValue and leaves the object without events; nothing throws out of load, duration or
// timestampOffset. Writes open the file the same way, and the repair of an out-of-order
// file replaces it only where it is a regular file (platform::replaceFileText).
#pragma once

#include "foundation/error_value.h"
#include "gui/testing/test_event.h"

#include <string>
#include <vector>

namespace Gui {

class GuiTestFile {
public:
    // Byte length of the closing line "</guiTest>" CR LF.
    static constexpr int closingLineLength = 12;

    // Calls load() when load is true, else write(true), which creates (or empties) the file.
    // A load error is printed on standard error as "caught exception reading test file: "
    // and its message; the object then holds no events.
    GuiTestFile(const std::string& path, int windowWidth, int windowHeight, const std::string& appVersion,
                bool load);

    // Reads the file; when ids or timestamps are out of order, sorts the events by
    // timestamp (stable), renumbers them from 0 and rewrites the file through a temporary
    // file renamed over it, keeping the file's own appVersion.
    ErrorValue load();
    // create: writes the three header lines, replacing any file of that name. Otherwise
    // appends eventText before the closing line (an empty file gets the header first);
    // the file must end with exactly the closing line or nothing is written.
    // 23499 "Failed to create file.", 23500 "Failed to close file.".
    ErrorValue write(bool create);
    // Formats the event into eventText and appends it (write(false)).
    ErrorValue appendEvent(const TestEvent& event);

    // Last event's timestamp minus the first one's in ms, 0 without events.
    int duration() const;
    // Timestamp of event index minus that of event 0; -1 for an index out of range.
    int timestampOffset(int index) const;

    int windowWidth() const { return windowWidth_; }
    int windowHeight() const { return windowHeight_; }
    std::vector<TestEvent> events() const { return events_; }
    int eventCount() const { return static_cast<int>(events_.size()); }
    const std::string& path() const { return path_; }
    const std::string& appVersion() const { return appVersion_; }

    // The text of one event block as appended (head line and parameter lines, no
    // "    </event>").
    static std::string formatEvent(const TestEvent& event);
    // The three header lines.
    static std::string formatHeader(const std::string& appVersion, int windowWidth, int windowHeight);

private:
    ErrorValue parse(const std::string& text);
    ErrorValue rewrite();

    std::string path_;
    int windowWidth_ = 0;
    int windowHeight_ = 0;
    std::string appVersion_;
    std::string eventText_;
    std::vector<TestEvent> events_;
};

// The text with &, <, >, " and ' replaced by their XML entities.
std::string xmlEscape(const std::string& text);

}  // namespace Gui
