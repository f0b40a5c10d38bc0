// Runs every reading operation of the QuickTime reader over bytes from outside, the way the
// engine's scan and run would, for the fuzz entries and the damage sweep. The only claim is
// a result or a clean failure: no crash, no hang, no read outside the bytes.
#pragma once

#include "extraction/metadata_interface.h"
#include "quicktime/moov_parser.h"
#include "quicktime/quicktime_util.h"
#include "testing/memory_file_accessor.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace quicktime_fuzz {

// Frames read per input: the index may hold millions of entries, the checks need few.
inline constexpr uint32_t kFramesVisited = 64;

// The size of the clip file a movie atom alone is taken to lie in (at least the atom's own):
// its frames may start anywhere in 64 KiB, and the file's bounds on the frame index apply. The
// index then holds at most 65,536 frames (one a byte), so that an input whose tables agree on
// millions of tiny frames stays quick with the debug listing on.
inline constexpr uint64_t kMoovClipFileBytes = 1 << 16;

// Every question the parser answers, over a movie atom.
inline void exerciseMoov(std::span<const uint8_t> bytes, bool logging) {
    MoovParser parser(std::vector<uint8_t>(bytes.begin(), bytes.end()),
                      std::max<uint64_t>(bytes.size(), kMoovClipFileBytes));
    std::size_t logged = 0;
    if (logging) parser.logSignal.connect([&logged](uint32_t, const std::string& text) { logged += text.size(); });
    uint32_t width = 0, height = 0, tcOffset = 0;
    int32_t cleanWidth = 0, cleanHeight = 0;
    QtSampleDescription description;
    uint8_t fields[2] = {0, 0};
    uint64_t count = 0;
    FrameIndex index;
    bool drop = false;
    StaticKeyMap map;
    parser.readTrackHeader(width, height);
    parser.readApertureDimensions(cleanWidth, cleanHeight);
    parser.readSampleDescription(description);
    parser.readFieldInfo(fields);
    parser.countFrames(count);
    parser.buildFrameIndex(index);
    parser.findTimecodeOffset(tcOffset, drop);
    parser.readStaticMetadata(map);
}

// An owner that asks the frame driver for the first kFramesVisited frames of a clip.
class FirstFramesOwner : public MetaDataInterface {
public:
    void prepareRange(int32_t* first, int32_t* end, int32_t count) override {
        *first = 0;
        *end = std::min<int32_t>(count, static_cast<int32_t>(kFramesVisited));
    }
};

// The scan's and the run's calls over a whole clip file; with `drive`, also the run's frame
// driver over the first frames.
inline void exerciseClip(std::span<const uint8_t> bytes, bool debug, bool drive = false) {
    {
        // The per-frame readers straight from the start of the bytes, atom after atom.
        fixtures::MemoryFileAccessor file(bytes);
        uint64_t at = 0;
        for (int i = 0; i < 8; ++i) {
            IcpfFrameHeader header;
            KvmdAtom atom;
            if (!seekAccessor(file, at) || readIcpfHeader(file, header) != 0) break;
            at += header.size;
            if (!seekAccessor(file, at)) break;
            readKvmdAtom(file, atom);
            at += atom.size() == 0 ? 8 : atom.size();
        }
    }
    FirstFramesOwner owner;
    std::unique_ptr<QuicktimeUtil> reader;
    try {
        reader = std::make_unique<QuicktimeUtil>(std::make_unique<fixtures::MemoryFileAccessor>(bytes),
                                                 "/clips/fuzz.mov", &owner, "");
    } catch (const std::runtime_error&) {
        return;  // no usable movie atom: the reader's construction fails, as it must
    }
    reader->debug = debug;
    reader->setMetadataVersion(-1);
    reader->getFileSize();
    reader->getFrameCount();
    reader->findFirstFrameOffset();
    reader->readStaticKeys(true);
    std::string name, text;
    reader->getLookFileNames(name, text);
    reader->dumpLookAndAudioKeys();
    reader->writeLookLutText("com.kelm.camera.look.lut3d");
    reader->dynamicMetadataVersion();
    reader->isLateGenerationCamera();
    FrameIndex index;
    reader->buildFrameIndex(index);
    reader->computeTimecodes(static_cast<uint32_t>(index.size()));
    IcpfFrameHeader header;
    KvmdAtom atom;
    int32_t previous = 0;
    uint32_t visited = 0;
    for (const FrameIndex::Frame frame : index) {
        if (++visited > kFramesVisited) break;
        int32_t result = 0;
        reader->readFrameAtoms(frame.number, frame.offset, header, atom, result);
        reader->checkFrameNumber(atom, frame.number, frame.offset + header.size, previous);
    }
    if (drive) reader->extractFramesStreamed(true, false, [](QuicktimeUtil::FrameOut&) {});
}

}  // namespace quicktime_fuzz
