// Fuzz entry point of the camera raw MXF reader: the input is a whole clip file. When the
// library opens it, every frame's header, entries and look are read and each sound channel
// is written as a WAV file. Whatever the bytes, the reader gives values or errors.
#include "mxf/kelm_mxf_util.h"
#include "mxf/lib/kelmmxf_audio.h"
#include "mxf/lib/kelmmxf_read.h"
#include "testing/temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const fixtures::TempDir dir;
    const std::string path = dir.file("input.mxf");
    fixtures::writeFile(path, {data, size});
    KelmMxfUtil::looksLikeCameraRawClip(path);
    try {
        KelmMxfUtil reader(path, nullptr);
        const uint64_t frames = std::min<uint64_t>(reader.duration(), 16);
        for (uint32_t f = 0; f < frames; ++f) {
            KelmrawHeader header;
            header.bytes.fill(0xFF);
            reader.frameHeader(f, &header);
            std::vector<MetaDataTheme> themes;
            reader.fillFrameEntries(header, themes, f);
            std::unique_ptr<uint8_t[]> bytes;
            uint64_t frameSize = 0;
            reader.readFrameHeaderAndLook(f, &header, bytes, &frameSize);
        }
        reader.probeMetadataRefs();
        uint32_t channels = 0;
        if (frames != 0 && kelmmxf_get_number_of_audio_channels(reader.handle(), &channels) == 0)
            reader.extractAudio(dir.file("sound"));
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().extension() == ".wav") std::filesystem::remove(entry.path());
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
