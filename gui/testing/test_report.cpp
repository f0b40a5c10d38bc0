/*
 * Compares a replayed event with its recorded counterpart check by check, adding one message line
 * per mismatch, and turns the collected results into text, XML or CSV reports. TestReport::add
 * keeps the played, successful and failed counters in step with results, which all three formats
 * read; total is left to the caller. screenshotDifference decides whether two Base64 PNG
 * screenshots show the same picture. writeTestReport chooses the format by the path's extension
 * and writes the file with CR LF line ends, or prints it to standard output.
 */
#include "gui/testing/test_report.h"

#include "gui/testing/base64.h"
#include "gui/testing/png_codec.h"
#include "gui/testing/test_file.h"
#include "platform/file_replace.h"

#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

namespace Gui {
namespace {

// The actions whose x and y are compared; releases and other actions get no position check.
bool isPressOrMove(TestEventAction a) {
    return a == MOUSE_LEFT_PRESSED || a == MOUSE_RIGHT_PRESSED || a == MOUSE_MOVE;
}

const unsigned char* pngBytes(const std::string& bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

// A field holding the separator, a quote or a line break is quoted with inner quotes doubled:
// a"b;c becomes "a""b;c".
std::string csvField(const std::string& text) {
    if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Puts a CR before each LF, so "a\nb" becomes "a\r\nb".
std::string withCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

// Two Base64 PNG texts show the same picture when the texts are equal, or when both decode
// to the same size and pixels (two builds of libpng or zlib may compress the same pixels
// differently). The sizes come from the headers first: the recorded picture is outside input,
// and its pixels are decoded only when it is as large as the replayed one, the window's.
std::string screenshotDifference(const std::string& recorded, const std::string& replayed) {
    // Equal texts skip both decoding steps.
    if (recorded == replayed) return "";
    const std::string recordedBytes = base64Decode(recorded);
    const std::string replayedBytes = base64Decode(replayed);
    // Only the headers are read here, so a mismatch in size is found without decoding any pixels.
    const auto recordedSize = pngSize(pngBytes(recordedBytes), recordedBytes.size());
    const auto replayedSize = pngSize(pngBytes(replayedBytes), replayedBytes.size());
    // When both pictures fail, the recorded one is named.
    if (!recordedSize || !replayedSize)
        return std::string("the ") + (!recordedSize ? "recorded" : "replayed") + " picture cannot be decoded";
    // For example "sizes differ: 640x480 recorded, 800x600 replayed".
    if (*recordedSize != *replayedSize)
        return "sizes differ: " + std::to_string(recordedSize->first) + "x" + std::to_string(recordedSize->second) +
               " recorded, " + std::to_string(replayedSize->first) + "x" + std::to_string(replayedSize->second) +
               " replayed";
    const auto a = decodePng(pngBytes(recordedBytes), recordedBytes.size());
    const auto b = decodePng(pngBytes(replayedBytes), replayedBytes.size());
    if (!a || !b) return std::string("the ") + (!a ? "recorded" : "replayed") + " picture cannot be decoded";
    // The sizes matched, so both buffers hold the same count of RGBA quadruples; a 2x2 picture
    // gives 16 bytes and 4 pixels.
    const std::size_t pixels = a->rgba.size() / 4;
    std::size_t differing = 0;
    // All four channels are compared, alpha included.
    for (std::size_t i = 0; i < pixels; ++i)
        if (std::memcmp(&a->rgba[i * 4], &b->rgba[i * 4], 4) != 0) ++differing;
    if (differing == 0) return "";
    return std::to_string(differing) + " of " + std::to_string(pixels) + " pixels differ";
}

// The checks are independent, so one event can collect several failure lines.
TestComparison TestEvent::compare(const TestEvent& replayed) const {
    TestComparison result;
    // The result carries the replayed event's id, while each message line names the recorded one.
    result.eventId = replayed.id;
    const std::string idText = std::to_string(id);
    std::string lines;
    // actionLine marks a line with a run of '!' so that an action mismatch stands out among the
    // other lines.
    auto fail = [&](const std::string& text, bool actionLine = false) {
        result.success = false;
        lines += actionLine ? "!!!!!!!! Event id " : "Event id ";
        lines += idText;
        lines += text;
        lines += '\n';
    };
    const TestEvent& other = replayed;
    if (action != other.action)
        fail(" action failed! Ground truth: " + testEventActionToString(action) +
                 " - played: " + testEventActionToString(other.action),
             true);
    // Key codes are compared only when both events are key presses.
    if (action == KEY_PRESS && other.action == KEY_PRESS &&
        paramValue(TAG_KEY_CODE) != other.paramValue(TAG_KEY_CODE))
        fail(" action failed - wrong key! Ground truth: " + paramValue(TAG_KEY_CODE) +
             " - played: " + other.paramValue(TAG_KEY_CODE));
    // Positions are compared as text, so "10" and "010" count as different.
    if (isPressOrMove(action) && isPressOrMove(other.action) &&
        (paramValue(TAG_X) != other.paramValue(TAG_X) || paramValue(TAG_Y) != other.paramValue(TAG_Y)))
        fail(" action failed - wrong position! Ground truth: " + paramValue(TAG_X) + "/" + paramValue(TAG_Y) +
             " - played: " + other.paramValue(TAG_X) + "/" + other.paramValue(TAG_Y));
    if (action == SCREENSHOT && other.action == SCREENSHOT) {
        // The pictures are compared only when the formats agree; otherwise only the format is
        // reported.
        if (paramValue(TAG_SCREENSHOT_FORMAT) != other.paramValue(TAG_SCREENSHOT_FORMAT))
            fail(" action failed - wrong screenshot format! Ground truth: " + paramValue(TAG_SCREENSHOT_FORMAT) +
                 " - played : " + other.paramValue(TAG_SCREENSHOT_FORMAT));
        else {
            result.screenshotDifference =
                screenshotDifference(paramValue(TAG_SCREENSHOT_DATA), other.paramValue(TAG_SCREENSHOT_DATA));
            // The details go to screenshotDifference; the message line notes only that the data
            // disagree.
            if (!result.screenshotDifference.empty()) fail(" action failed - screenshot data disagree! ");
        }
    }
    if (objectType != other.objectType)
        fail(" objectType failed! Ground truth: " + testObjectTypeToString(objectType) +
             " - played: " + testObjectTypeToString(other.objectType));
    // A recorded button text decides the check; only a button recorded without text is compared by
    // image name.
    if (objectType == OBJECT_BUTTON && other.objectType == OBJECT_BUTTON) {
        const std::string text = paramValue(TAG_TEXT);
        if (!text.empty()) {
            if (text != other.paramValue(TAG_TEXT))
                fail(" button text different! Ground truth: " + text + " - played: " + other.paramValue(TAG_TEXT));
        } else if (paramValue(TAG_IMAGE_NAME) != other.paramValue(TAG_IMAGE_NAME)) {
            fail(" button image different! Ground truth: " + paramValue(TAG_IMAGE_NAME) +
                 " - played: " + other.paramValue(TAG_IMAGE_NAME));
        }
    }
    if (typeName != other.typeName)
        fail(" typeName failed! Ground truth: " + typeName + " - played: " + other.typeName);
    // With no failure, lines is still empty and becomes the single success line.
    if (result.success) lines = "Event id " + idText + " success! Action: " + toString() + "\n";
    result.message = std::move(lines);
    return result;
}

void TestReport::add(const TestResult& result) {
    // Every added result counts as played and as exactly one of successful or failed.
    ++played;
    if (result.success) ++successful;
    else ++failed;
    results.push_back(result);
}

std::string TestReport::toText(bool header, int maxMessages) const {
    std::string out;
    // replayTime already ends in '\n', so a blank line follows the header line.
    if (header) out += "Test results for " + inputFile + " played at " + replayTime + "\n";
    out += "Played " + std::to_string(played) + " out of " + std::to_string(total) + " events;\n";
    out += std::to_string(successful) + " successful, " + std::to_string(failed) + " failed.\n";
    if (failed > 0) {
        out += "Failed events:\n";
        int shown = 0;
        for (const TestResult& r : results) {
            if (r.success) continue;
            if (shown < maxMessages) {
                out += r.message + "\n";
            } else if (shown == maxMessages) {
                out += "...skipped " + std::to_string(failed - (maxMessages > 0 ? maxMessages : 0)) +
                       " further error messages\n";
            }
            ++shown;
        }
    }
    return out;
}

std::string TestReport::toXml() const {
    std::string out = "<?xml version=\"1.0\"?>\n    <testReport version=\"0.1\">\n";
    out += "        <inputFile>" + xmlEscape(inputFile) + "</inputFile>\n";
    // The ctime line end is dropped so that the element stays on one line.
    out += "        <replayTime>" + xmlEscape(removeNewlines(replayTime)) + "</replayTime>\n";
    out += "        <totalNumberOfEvents>" + std::to_string(total) + "</totalNumberOfEvents>\n";
    out += "        <numberOfPlayedEvents>" + std::to_string(played) + "</numberOfPlayedEvents>\n";
    out += "        <numberOfSuccessfulEvents>" + std::to_string(successful) + "</numberOfSuccessfulEvents>\n";
    out += "        <numberOfFailedEvents>" + std::to_string(failed) + "</numberOfFailedEvents>\n";
    out += "        <failureMessages>\n";
    for (const TestResult& r : results) {
        if (r.success) continue;
        out += "            <failureMessage>\n";
        out += "                <message>" + xmlEscape(r.message) + "</message>\n";
        // Each event is written as one line of text.
        out += "                <groundTruthEvent>" + xmlEscape(removeNewlines(r.expected.toString())) +
               "</groundTruthEvent>\n";
        out += "                <replayedEvent>" + xmlEscape(removeNewlines(r.replayed.toString())) +
               "</replayedEvent>\n";
        out += "            </failureMessage>\n";
    }
    out += "        </failureMessages>\n    </testReport>";
    return out;
}

std::string TestReport::toCsv() const {
    std::string out =
        "# testfile;played at;total nr. of events;nr. of played events;nr. of successful events;"
        "nr. of failed events;error reports...;\n";
    out += csvField(inputFile) + ";" + csvField(removeNewlines(replayTime)) + ";" + std::to_string(total) + ";" +
           std::to_string(played) + ";" + std::to_string(successful) + ";" + std::to_string(failed) + ";";
    // Each failure's message becomes one more field of the single data row.
    for (const TestResult& r : results)
        if (!r.success) out += csvField(removeNewlines(r.message)) + ";";
    out += "\n";
    return out;
}

// Removes LF only; a CR stays, and csvField then quotes it.
std::string removeNewlines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != '\n') out += c;
    return out;
}

bool writeTestReport(const TestReport& report, const std::string& path, std::string* reason) {
    try {
        // The path is split at its last '/' only.
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        // The extension is taken from the last dot of the name: "run.1.xml" gives ".xml", and
        // "run" gives none and the text form.
        const std::size_t dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string text = extension == ".xml"   ? report.toXml()
                                 : extension == ".csv" ? report.toCsv()
                                                       : report.toText(true, 10000);
        // A path of "" prints text and ".csv" prints CSV to standard output, as both have no
        // folder and an empty stem.
        if (stem.empty() && folder.empty()) {
            std::cout << text << std::flush;
            return true;
        }
        // A failing create_directories throws and is reported by the catch below.
        if (!folder.empty() && !std::filesystem::exists(folder)) std::filesystem::create_directories(folder);
        // An empty string from replaceFileText means the file was written.
        const std::string failure = platform::replaceFileText(path, withCrLf(text));
        if (failure.empty()) return true;
        std::cerr << "Failed to write test report " << path << ": " << failure << '\n';
        if (reason != nullptr) *reason = failure;
        return false;
    } catch (const std::exception& e) {
        std::cerr << "caught exception saving test report: " << e.what() << '\n';
        if (reason != nullptr) *reason = e.what();
        return false;
    }
}

}  // namespace Gui
