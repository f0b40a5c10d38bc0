// The builder's clips read by independent tools: the frame layout, the timecode and the
// metadata keys must be what the builder meant to write.
#include "testing/quicktime_clip_builder.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>

namespace {
namespace quicktime_tools_test {

using fixtures::QtClip;
using fixtures::QtClipSpec;

// One packet from ffprobe: its codec_type, byte position and size, compared with the builder's
// frame offsets and sample sizes.
struct Packet {
    std::string type;
    uint64_t pos = 0;
    uint32_t size = 0;
};

// The [PACKET] sections and the key=value lines of the [STREAM] sections of ffprobe's
// default output.
void parseProbe(const std::string& out, std::vector<Packet>& packets, std::vector<std::map<std::string, std::string>>& streams) {
    // Fields gather line by line between an opening and a closing tag. Both opening tags clear
    // them, so a closing tag sees only its own section. A missing pos or size reads as an empty
    // string through operator[], which stoull and stoul reject by throwing.
    std::istringstream in(out);
    std::string line;
    std::map<std::string, std::string> fields;
    while (std::getline(in, line)) {
        if (line == "[PACKET]" || line == "[STREAM]") {
            fields.clear();
        } else if (line == "[/PACKET]") {
            packets.push_back({fields["codec_type"], std::stoull(fields["pos"]), static_cast<uint32_t>(std::stoul(fields["size"]))});
        } else if (line == "[/STREAM]") {
            streams.push_back(fields);
        } else if (auto eq = line.find('='); eq != std::string::npos) {
            fields[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
}

TEST(QuicktimeBuilderTools, FfprobeSeesTheFramesAndTheTimecode) {
    FERRULE_REQUIRE_TOOL("ffprobe");
    struct Case {
        const char* name;
        QtClipSpec spec;
        std::string timecode;
    };
    QtClipSpec wide;
    wide.co64 = wide.mdat64 = wide.moov64 = true;
    // Starting frame 17982 at 30000/1001 with drop frame is exactly ten minutes of drop-frame
    // timecode, which ffprobe prints as 00:10:00;00.
    QtClipSpec drop;
    drop.dropFrame = true;
    drop.timecodeStart = 17982;
    drop.timecodeFrames = 30;
    drop.timescale = 30000;
    drop.sampleDuration = 1001;
    const Case cases[] = {{"chunked", QtClipSpec{}, "01:00:00:00"}, {"wide", wide, "01:00:00:00"}, {"drop", drop, "00:10:00;00"}};
    fixtures::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QtClip clip = fixtures::buildQuicktimeClip(c.spec);
        const std::string path = dir.file(std::string(c.name) + ".mov");
        fixtures::writeFile(path, clip.bytes);
        std::string out;
        ASSERT_EQ(fixtures::runTool({"ffprobe", "-v", "quiet", "-show_streams", "-show_format", "-show_packets", path}, out), 0)
            << out;
        std::vector<Packet> packets;
        std::vector<std::map<std::string, std::string>> streams;
        parseProbe(out, packets, streams);
        std::vector<Packet> video;
        for (const Packet& p : packets)
            if (p.type == "video") video.push_back(p);
        // Only video packets are compared. Their count must equal the builder's frame count before
        // positions and sizes are matched index by index.
        ASSERT_EQ(video.size(), clip.frameOffsets.size());
        for (std::size_t i = 0; i < video.size(); ++i) {
            EXPECT_EQ(video[i].pos, clip.frameOffsets[i]) << "frame " << i;
            EXPECT_EQ(video[i].size, clip.sampleSizes[i]) << "frame " << i;
        }
        // sawVideo makes the test fail if ffprobe lists no video stream, since otherwise the loop
        // would check nothing.
        bool sawVideo = false;
        for (auto& s : streams) {
            if (s["codec_type"] != "video") continue;
            sawVideo = true;
            EXPECT_EQ(s["nb_frames"], std::to_string(clip.frameOffsets.size()));
            EXPECT_EQ(s["TAG:timecode"], c.timecode);
            EXPECT_EQ(s["width"], "1920");
        }
        EXPECT_TRUE(sawVideo);
    }
}

// exiftool's tag name of a key: "com.kelm.camera.CameraModel" -> "KelmCameraCameraModel".
std::string exiftoolName(const std::string& key) {
    // A key without any '.' keeps all its text, because npos + 1 wraps to 0. Each letter after a
    // dropped '.' is capitalized, as is the first letter.
    std::string name;
    bool upper = true;
    for (char c : key.substr(key.find('.') + 1)) {
        if (c == '.') {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

TEST(QuicktimeBuilderTools, ExiftoolListsEveryKey) {
    FERRULE_REQUIRE_TOOL("exiftool");
    QtClipSpec spec;
    const QtClip clip = fixtures::buildQuicktimeClip(spec);
    fixtures::TempDir dir;
    fixtures::writeFile(dir.file("keys.mov"), clip.bytes);
    std::string out;
    ASSERT_EQ(fixtures::runTool({"exiftool", "-a", "-G1", "-s", "-QuickTime:All", "-Warning", dir.file("keys.mov")}, out), 0)
        << out;
    // -Warning asks exiftool to print any warning it has about the file, so a warning anywhere in
    // the output fails the test.
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
    // Expected values of the default spec's keys. values.at throws if a key of a checked type is
    // missing from this map.
    const std::map<std::string, std::string> values = {
        {"com.kelm.camera.CameraModel", "KELM QZ 35"}, {"com.kelm.camera.ProjectFps", "25000"},
        {"com.kelm.camera.SensorTemperature", "-12"},  {"com.kelm.camera.ExposureIndex", "800"},
        {"com.kelm.camera.PixelAspectRatio", "1"},     {"com.kelm.camera.LookFileActive", "Warm"},
        {"com.kelm.camera.LookFileXml", "<look name=\"Warm\"/>"},
    };
    std::size_t checked = 0;
    for (const fixtures::QtKey& key : spec.keys) {
        // Only keys of types 1, 21, 22 and 23 are looked up; the others are skipped and not
        // counted.
        if (key.type != 1 && key.type != 21 && key.type != 22 && key.type != 23) continue;
        const std::string tag = exiftoolName(key.name);
        const std::size_t at = out.find("[Keys]");
        ASSERT_NE(at, std::string::npos) << out;
        std::istringstream in(out);
        std::string line, seen;
        // The last [Keys] line that holds the tag name between spaces wins. Its value is the text
        // after the first ': '.
        while (std::getline(in, line))
            if (line.rfind("[Keys]", 0) == 0 && line.find(" " + tag + " ") != std::string::npos)
                seen = line.substr(line.find(": ") + 2);
        EXPECT_EQ(seen, values.at(key.name)) << tag << "\n" << out;
        ++checked;
    }
    // Since each counted key must be in the map, an equal count means the spec held as many
    // checked keys as the map lists.
    EXPECT_EQ(checked, values.size());
}

}  // namespace quicktime_tools_test
}  // namespace
