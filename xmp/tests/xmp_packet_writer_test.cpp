/*
 * Tests containerToXmp, the XMP packet writer. The empty container is checked as exact text and
 * the full one against a golden file. The full packet is also checked as well-formed XML with
 * xmllint, and every property is compared with what exiftool lists. Table-driven cases check each
 * row's conversion and gating, along with the UTC-offset precondition and namespace grouping
 * order. The helpers parse packets back into xmp::Meta and flatten them into name-to-value maps,
 * so the two readers' views can be compared.
 */
#include "xmp/xmp_packet.h"

#include "testing/temp_dir.h"
#include "xmp/tests/full_container.h"
#include "xmp/tests/xmp_test_support.h"
#include "xmp/xmp_colour_position.h"
#include "xmp/xmp_namespaces.h"
#include "testing/support/golden.h"
#include "testing/support/tools.h"
#include "xmp/xmp_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

namespace {
namespace xmp_packet_writer_test {

using Kmc::KelmMetadataContainer;
using xmptest::XmpTest;

// A write error fails the current test, but the packet is still returned for the caller's own
// checks.
std::string writePacket(const KelmMetadataContainer& c) {
    std::string packet;
    Kmc::ErrorValue e = Kmc::containerToXmp(packet, c, 1, 10);
    EXPECT_FALSE(e.isError) << e.text;
    return packet;
}

// Parsing the written text checks what a reader of the packet would see, not what the writer
// meant.
xmp::Meta parsed(const std::string& packet) {
    xmp::Meta meta;
    meta.parseFromBuffer(packet);
    return meta;
}

// Runs a command line made of fixed words and a temporary path; the exit code and what
// it printed.
TEST_F(XmpTest, AnEmptyContainerGivesOnlyTheFixedProperties) {
    KelmMetadataContainer plain;  // its screen-area fields are present, but write nothing alone
    // Only the fixed properties appear, and only the namespaces they use are declared. These are
    // the mapper version, three 10-bit samples, colour mode and sample format.
    const std::string expected =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Exempi + XMP Core 6.0.0\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\"\n"
        "    xmlns:kxp=\"" + Kmc::kXmpNsKxp + "\"\n"
        "    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
        "    xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"\n"
        "    xmlns:aces=\"http://ns.adobe.com/xap/1.0/aces/\">\n"
        "   <kxp:MetadataMapperVersion>1</kxp:MetadataMapperVersion>\n"
        "   <tiff:SamplesPerPixel>3</tiff:SamplesPerPixel>\n"
        "   <tiff:BitsPerSample>\n"
        "    <rdf:Seq>\n"
        "     <rdf:li>10</rdf:li>\n"
        "     <rdf:li>10</rdf:li>\n"
        "     <rdf:li>10</rdf:li>\n"
        "    </rdf:Seq>\n"
        "   </tiff:BitsPerSample>\n"
        "   <photoshop:ColorMode>3</photoshop:ColorMode>\n"
        "   <aces:SampleFormat>3</aces:SampleFormat>\n"
        "  </rdf:Description>\n"
        " </rdf:RDF>\n"
        "</x:xmpmeta>\n";
    EXPECT_EQ(writePacket(plain), expected);
    // Clearing the screen-area fields gives the same packet, showing that they write nothing on
    // their own.
    KelmMetadataContainer none = plain;
    none.screenAreaCenter.present = false;
    none.screenAreaWidth.present = false;
    EXPECT_EQ(writePacket(none), expected);
}

TEST_F(XmpTest, AFullContainerMatchesItsReferencePacket) {
    const std::string packet = writePacket(xmptest::fullContainer());
    // Two writes give identical text, so the golden comparison does not depend on anything that
    // varies between runs.
    EXPECT_EQ(writePacket(xmptest::fullContainer()), packet);
    fixtures::expectGolden(FERRULE_TEST_DATA_DIR "/full_container.xmp", packet);
}

TEST_F(XmpTest, AFullPacketIsWellFormedXml) {
    FERRULE_REQUIRE_TOOL("xmllint");
    fixtures::TempDir dir;
    const std::string path = dir.file("full.xmp");
    // The temporary stream is flushed and closed at the end of the statement, before xmllint opens
    // the file.
    std::ofstream(path, std::ios::binary) << writePacket(xmptest::fullContainer());
    std::string output;
    EXPECT_EQ(fixtures::runTool({"xmllint", "--noout", path}, output), 0) << output;
}

// Every top-level property of the packet, with the value an independent reader should
// show for it: texts and numbers as written (rationals compared by value), arrays joined
// by "|", struct fields as properties of their own.
std::map<std::string, std::string> propertiesOf(const std::string& packet) {
    const xmp::Meta meta = parsed(packet);
    std::map<std::string, std::string> properties;
    const std::map<std::string, const std::string*> uris = {
        {"kxp", &Kmc::kXmpNsKxp},   {"tiff", &Kmc::kXmpNsTiff},         {"photoshop", &Kmc::kXmpNsPhotoshop},
        {"aces", &Kmc::kXmpNsAces}, {"xmpDM", &Kmc::kXmpNsDynamicMedia}, {"dc", &Kmc::kXmpNsDc},
        {"exif", &Kmc::kXmpNsExif}, {"xmp", &Kmc::kXmpNsXmp},           {"exifEX", &Kmc::kXmpNsExifEx},
        {"acesInterim", &Kmc::kXmpNsAcesInterim}, {"xmpRights", &Kmc::kXmpNsRights},
        {"xmpMM", &Kmc::kXmpNsMediaManagement}};
    // Matches only elements indented three spaces, the direct children of rdf:Description in the
    // writer's layout. rdf:parseType="Resource" marks a struct.
    const std::regex top("\n   <(\\w+):(\\w+)( rdf:parseType=\"Resource\")?>");
    for (auto it = std::sregex_iterator(packet.begin(), packet.end(), top); it != std::sregex_iterator(); ++it) {
        const std::string prefix = (*it)[1], name = (*it)[2];
        // at() throws for a prefix missing from the map, so a packet using an unlisted namespace
        // stops the test.
        const std::string& ns = *uris.at(prefix);
        std::string key = prefix + ":" + name;
        std::string value;
        if ((*it)[3].matched) {
            // Names containing "Window", and screenArea, are read as stArea structs; every other
            // struct is read as stPoint3D. Each field present becomes its own "prefix:name/field"
            // entry.
            const bool area = name.find("Window") != std::string::npos || name == "screenArea";
            const std::string& fieldNs = area ? Kmc::kXmpNsStArea : Kmc::kXmpNsStPoint3D;
            for (const char* field : {"x", "y", "z", "w", "h", "unit"}) {
                std::string path = xmp::composeStructFieldPath(ns, name, fieldNs, field);
                if (meta.getProperty(ns, path, value)) properties[key + "/" + field] = value;
            }
            continue;
        }
        // An array is recognised only by an rdf:Seq opening on the next line; 14 is the length of
        // that newline, four spaces and "<rdf:Seq>".
        const bool array = packet.compare((*it)[0].second - packet.begin(), 14, "\n    <rdf:Seq>") == 0;
        if (array) {
            const int count = meta.countArrayItems(ns, name);
            std::string item;
            // XMP array items are numbered from 1.
            for (int i = 1; i <= count; ++i) {
                meta.getArrayItem(ns, name, i, item);
                value += (i > 1 ? "|" : "") + item;
            }
        } else {
            meta.getProperty(ns, name, value);
        }
        properties[key] = value;
    }
    return properties;
}

// Texts equal, or numbers (ours possibly "n/d") equal to within rounding.
bool sameValue(const std::string& ours, const std::string& theirs) {
    if (ours == theirs) return true;
    auto number = [](const std::string& text, double& v) {
        // "n/d" splits into numerator and denominator, and a plain number gives one part.
        std::vector<std::string> parts = Kmc::splitText(text, "/");
        char* end = nullptr;
        if (parts.empty() || parts.size() > 2) return false;
        v = std::strtod(parts[0].c_str(), &end);
        // strtod must consume the whole part, so trailing characters make the text not a number.
        if (*end != '\0') return false;
        if (parts.size() == 2) v /= std::strtod(parts[1].c_str(), &end);
        return *end == '\0';
    };
    std::vector<std::string> a = Kmc::splitText(ours, "|"), b = Kmc::splitText(theirs, "|");
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        double x = 0, y = 0;
        // Items match as text, or as numbers within 1e-6 relative to ours. For example,
        // "20000/1000000" matches "0.02". When ours is zero, only an exact numeric match passes.
        if (a[i] != b[i] && !(number(a[i], x) && number(b[i], y) && std::fabs(x - y) <= 1e-6 * std::fabs(x)))
            return false;
    }
    return true;
}

TEST_F(XmpTest, AnIndependentReaderListsEveryPropertyWithItsValue) {
    FERRULE_REQUIRE_TOOL("exiftool");
    fixtures::TempDir dir;
    const std::string path = dir.file("full.xmp");
    const std::string packet = writePacket(xmptest::fullContainer());
    std::ofstream(path, std::ios::binary) << packet;
    std::string output;
    // These are standard exiftool options. -a keeps duplicate tags, -n prints raw values without
    // conversion, and -s prints tag names. -G1 prefixes each tag with its group, such as XMP-kxp,
    // and -sep "|" joins list items as propertiesOf does.
    ASSERT_EQ(fixtures::runTool({"exiftool", "-a", "-n", "-s", "-G1", "-sep", "|", path}, output), 0) << output;
    std::map<std::string, std::string> listed;  // "XMP-kxp:KelmUuid" -> value
    const std::regex line("\\[(XMP-\\w+)\\]\\s+(\\w+)\\s+: ([^\n]*)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        listed[std::string((*it)[1]) + ":" + std::string((*it)[2])] = (*it)[3];

    // The reader's own names and forms where they differ from ours.
    const std::map<std::string, std::string> renamed = {{"exifEX:BodySerialNumber", "exifEX:SerialNumber"},
                                                        {"xmpDM:comment", "xmpDM:DMComment"}};
    // For these three properties, exiftool shows a converted form instead of our text: coordinates
    // as signed decimal degrees and the date with colons.
    const std::map<std::string, std::string> shown = {{"exif:GPSLatitude", "48.5"},
                                                      {"exif:GPSLongitude", "-0.5"},
                                                      {"xmp:CreateDate", "2017:03:04 10:11:12-05:30"}};
    const std::map<std::string, std::string> ours = propertiesOf(packet);
    // Requiring over 150 properties guards against the pattern matching few or none, which would
    // let the loop pass without checking anything.
    ASSERT_GT(ours.size(), 150u);
    for (const auto& [key, value] : ours) {
        std::string name = renamed.count(key) ? renamed.at(key) : key;
        std::string::size_type colon = name.find(':');
        std::string tag = "XMP-" + name.substr(0, colon) + ":" + name.substr(colon + 1);
        // The property name's first letter is upper-cased to match exiftool's tag name, so
        // "tiff:imageWidth" becomes "XMP-tiff:ImageWidth".
        tag[tag.find(':') + 1] = static_cast<char>(std::toupper(tag[tag.find(':') + 1]));
        // A struct field is joined to its struct with its own first letter upper-cased, so
        // "aces:dataWindow/x" becomes "XMP-aces:DataWindowX".
        if (std::string::size_type slash = tag.find('/'); slash != std::string::npos) {
            tag[slash + 1] = static_cast<char>(std::toupper(tag[slash + 1]));
            tag.erase(slash, 1);
        }
        auto found = listed.find(tag);
        // A missing tag is recorded without stopping, so one run lists every property the reader
        // lacks.
        if (found == listed.end()) {
            ADD_FAILURE() << key << " (" << tag << ") not listed";
            continue;
        }
        const std::string& expected = shown.count(key) ? shown.at(key) : value;
        EXPECT_TRUE(sameValue(expected, found->second)) << key << ": ours " << expected << ", listed " << found->second;
    }
}

// One writer row: fill sets container fields, ns and path choose the property to read back, and
// value is its expected text.
struct PropertyCase {
    const char* what;
    std::function<void(KelmMetadataContainer&)> fill;
    const std::string* ns;
    const char* path;    // property, or struct field path below
    const char* value;   // nullptr: absent
};

TEST_F(XmpTest, TheWriterConvertsAndGatesItsRows) {
    // Lambdas that use nan capture it by copy with [=].
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The corners 0,0 and 1919,1079 are inclusive, giving 1920 by 1080 square pixels. The screen
    // area is then 1.0 wide and 1080/1920 = 0.5625 high.
    auto display = [](KelmMetadataContainer& c) {
        c.displayWindow.set(Kmc::Box(Kmc::Vec2(0, 0), Kmc::Vec2(1919, 1079)));
        c.videoPixelAspectRatio.set(1.0f);
    };
    // Worked data window: corners 0,0 and 99,49 span 100 by 50 pixels, so imageWidth is 100 and
    // the centre x is 99/2 = 49.5. The stored h is 49, max minus min. A NaN max x drops imageWidth
    // but imageHeight is still written, so each dimension is gated separately.
    const PropertyCase cases[] = {
        {"container flag 0", [](auto& c) { c.acesImageContainerFlag.set(0); }, &Kmc::kXmpNsDc, "format", nullptr},
        {"container flag 2", [](auto& c) { c.acesImageContainerFlag.set(2); }, &Kmc::kXmpNsDc, "format", nullptr},
        {"container flag 1", [](auto& c) { c.acesImageContainerFlag.set(1); }, &Kmc::kXmpNsDc, "format", "img/aces"},
        {"line order 1", [](auto& c) { c.lineOrder.set(1); }, &Kmc::kXmpNsTiff, "Orientation", "4"},
        {"line order 0", [](auto& c) { c.lineOrder.set(0); }, &Kmc::kXmpNsTiff, "Orientation", "0"},
        {"image width", [](auto& c) { c.dataWindow.set(Kmc::Box(Kmc::Vec2(0, 0), Kmc::Vec2(99, 49))); },
         &Kmc::kXmpNsTiff, "imageWidth", "100"},
        {"image height", [](auto& c) { c.dataWindow.set(Kmc::Box(Kmc::Vec2(0, 0), Kmc::Vec2(99, 49))); },
         &Kmc::kXmpNsTiff, "imageHeight", "50"},
        {"data window centre", [](auto& c) { c.dataWindow.set(Kmc::Box(Kmc::Vec2(0, 0), Kmc::Vec2(99, 49))); },
         &Kmc::kXmpNsAces, "dataWindow/stArea:x", "49.500000"},
        {"data window span", [](auto& c) { c.dataWindow.set(Kmc::Box(Kmc::Vec2(0, 0), Kmc::Vec2(99, 49))); },
         &Kmc::kXmpNsAces, "dataWindow/stArea:h", "49.000000"},
        {"window too wide for an integer",
         [=](auto& c) { c.dataWindow.set(Kmc::Box(Kmc::Vec2(0, 0), Kmc::Vec2(nan, 49))); }, &Kmc::kXmpNsTiff,
         "imageWidth", nullptr},
        {"height still written beside it",
         [=](auto& c) { c.dataWindow.set(Kmc::Box(Kmc::Vec2(0, 0), Kmc::Vec2(nan, 49))); }, &Kmc::kXmpNsTiff,
         "imageHeight", "50"},
        {"screen area of the default centre and width", display, &Kmc::kXmpNsDynamicMedia,
         "screenArea/stArea:w", "1.000000"},
        {"screen area height from the display aspect", display, &Kmc::kXmpNsDynamicMedia, "screenArea/stArea:h",
         "0.562500"},
        {"screen area needs the pixel aspect ratio",
         [](auto& c) { c.displayWindow.set(Kmc::Box(Kmc::Vec2(0, 0), Kmc::Vec2(1919, 1079))); },
         &Kmc::kXmpNsDynamicMedia, "screenArea/stArea:w", nullptr},
        {"screen area needs the display window", [](auto& c) { c.videoPixelAspectRatio.set(1.0f); },
         &Kmc::kXmpNsDynamicMedia, "screenArea/stArea:w", nullptr},
        {"exposure time", [](auto& c) { c.exposureTime.set(0.02f); }, &Kmc::kXmpNsExif, "ExposureTime",
         "20000/1000000"},
        {"exposure time not a number", [=](auto& c) { c.exposureTime.set(nan); }, &Kmc::kXmpNsExif, "ExposureTime",
         nullptr},
        {"capture date without offset", [](auto& c) { c.setCaptureDate("2017-03-04 10:11:12"); }, &Kmc::kXmpNsXmp,
         "CreateDate", "2017-03-04T10:11:12+00:00"},
        {"capture date east",
         [](auto& c) {
             c.setCaptureDate("2017-03-04 10:11:12");
             // 3600 seconds east is written as +01:00.
             c.utcOffset.set(3600);
         },
         &Kmc::kXmpNsXmp, "CreateDate", "2017-03-04T10:11:12+01:00"},
        {"capture date west",
         [](auto& c) {
             c.setCaptureDate("2017-03-04 10:11:12");
             // -19800 seconds is 19800/3600 = 5.5 hours west, written as -05:30.
             c.utcOffset.set(-19800);
         },
         &Kmc::kXmpNsXmp, "CreateDate", "2017-03-04T10:11:12-05:30"},
        {"capture date with an offset of no number",
         [=](auto& c) {
             c.setCaptureDate("2017-03-04 10:11:12");
             c.utcOffset.set(nan);
         },
         &Kmc::kXmpNsXmp, "CreateDate", nullptr},
        {"capture date with an offset of two days",
         [](auto& c) {
             c.setCaptureDate("2017-03-04 10:11:12");
             // 172800 seconds is two days, and like a NaN offset it causes no CreateDate to be
             // written at all.
             c.utcOffset.set(172800);
         },
         &Kmc::kXmpNsXmp, "CreateDate", nullptr},
        {"capture date of another shape", [](auto& c) { c.setCaptureDate("04.03.2017"); }, &Kmc::kXmpNsXmp,
         "CreateDate", nullptr},
        {"timecode rate without frame rate", [](auto& c) { c.timecodeRate.set(24); }, &Kmc::kXmpNsDynamicMedia,
         "timeFormat", nullptr},
        {"time format from the frame rate",
         [](auto& c) {
             c.timecodeRate.set(25);
             // A timecode rate of 25 with 25/1 frames per second gives smpteTC25, while a timecode
             // rate with no frame rate gives no time format.
             c.videoFrameRate.set({25, 1});
         },
         &Kmc::kXmpNsDynamicMedia, "timeFormat", "smpteTC25"},
        {"23.976 without drop frame has no time format",
         [](auto& c) {
             c.timecodeRate.set(24);
             c.videoFrameRate.set({24000, 1001});
         },
         &Kmc::kXmpNsDynamicMedia, "timeFormat", nullptr},
        {"original image flag", [](auto& c) { c.originalImageFlag.set(2); }, &Kmc::kXmpNsAces, "originalImageFlag",
         "True"},
        {"creator as a one-item list", [](auto& c) { c.setCreator("Camera Dept"); }, &Kmc::kXmpNsDc, "creator[1]",
         "Camera Dept"},
    };
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(c.what);
        KelmMetadataContainer container;
        // Each row starts from a default container, so only fill's fields and the always-written
        // properties reach the packet.
        c.fill(container);
        xmp::Meta meta = parsed(writePacket(container));
        std::string value;
        bool found = meta.getProperty(*c.ns, c.path, value);
        // Presence is checked before the value, so an absent property and a wrong value are
        // reported separately.
        EXPECT_EQ(found, c.value != nullptr) << value;
        if (found && c.value != nullptr) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST_F(XmpTest, AUtcOffsetNeedsACaptureDate) {
    KelmMetadataContainer c;
    c.utcOffset.set(3600);
    std::string packet = "untouched";
    // On this error the output string keeps its previous content.
    Kmc::ErrorValue e = Kmc::containerToXmp(packet, c, 1, 10);
    EXPECT_TRUE(e.isError);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.text, "UTC offset is only valid when the capture date and time being offset is also present");
    EXPECT_EQ(packet, "untouched");
}

TEST_F(XmpTest, PropertiesAreGroupedByNamespaceInOrderOfFirstUse) {
    const std::string packet = writePacket(xmptest::fullContainer());
    std::vector<size_t> positions;
    // Expected order: all kxp properties first, then tiff, aces, xmpDM, acesInterim and xmpMM.
    for (const char* property : {"<kxp:MetadataMapperVersion>", "<kxp:AdoptedNeutral>", "<kxp:CameraOperator>",
                                 "<kxp:KelmUuid>", "<kxp:WbFactor>", "<tiff:SamplesPerPixel>", "<aces:SampleFormat>",
                                 "<aces:reelName>", "<xmpDM:videoPixelAspectRatio>", "<acesInterim:location>",
                                 "<acesInterim:cameraClipName>", "<acesInterim:circleTake>",
                                 "<acesInterim:wbKelvin>", "<xmpMM:DocumentID>"}) {
        positions.push_back(packet.find(property));
        ASSERT_NE(positions.back(), std::string::npos) << property;
    }
    // Ascending positions show that each namespace's properties are kept together, with the
    // namespaces in this order.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

}  // namespace xmp_packet_writer_test
}  // namespace
