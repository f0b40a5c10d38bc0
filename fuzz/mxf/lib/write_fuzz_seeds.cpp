// Writes the seed inputs of the KLV and open fuzz entries: the KLV fragments of the fixture
// builder, a few whole layout clips and unfinished clips of the clip writer.
//
//   mxf_lib_write_fuzz_seeds FOLDER     (the folder is created when missing)
#include "testing/mxf/klv_samples.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "testing/mxf/mxf_unfinished_clips.h"
#include "testing/mxf_layouts/mxf_layouts.h"

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: mxf_lib_write_fuzz_seeds FOLDER\n";
        return 1;
    }
    std::error_code error;
    // The error_code overload keeps a failure to create the folder from throwing; such a failure
    // shows up only later, when the first sample cannot be written and the program returns 1.
    std::filesystem::create_directories(argv[1], error);
    std::vector<fixtures::klv::Sample> samples = fixtures::klv::klvSamples();
    // Whole small clips for the open entry.
    fixtures::LayoutOptions options;
    options.frames = 3;
    options.pictureBytes = 64;
    samples.push_back({"layout_footer_index", fixtures::buildLayout(options).bytes});
    // The options are changed in place, so each later layout keeps the earlier settings: the
    // constant-size seed also has its index in the header and the NTSC rate, with 3 frames of 64
    // picture bytes.
    options.index = fixtures::IndexAt::Header;
    options.ntscRate = true;
    samples.push_back({"layout_header_index", fixtures::buildLayout(options).bytes});
    options.constantSize = true;
    samples.push_back({"layout_constant_size", fixtures::buildLayout(options).bytes});
    fixtures::LayoutOptions channels;
    channels.frames = 3;
    channels.pictureBytes = 64;
    channels.soundChannels = 2;
    channels.soundFill = true;
    channels.checksums = true;
    channels.dataItem = true;
    samples.push_back({"layout_channels_checksums_data", fixtures::buildLayout(channels).bytes});
    fixtures::LayoutOptions bodies;
    bodies.frames = 6;
    bodies.framesPerPartition = 2;
    bodies.pictureBytes = 64;
    bodies.sound = false;
    bodies.footerMetadata = true;
    samples.push_back({"layout_multi_body", fixtures::buildLayout(bodies).bytes});
    // Maker items of both layouts (their values need not make sense for the readers' checks).
    fixtures::LayoutOptions maker;
    maker.frames = 1;
    maker.pictureBytes = 64;
    maker.picture = fixtures::LayoutPicture::KelmRaw;
    std::vector<uint8_t> lut = {0, 0, 0, 1, 0, 0, 0, 2, 0, 3, 0, 4, 0, 0, 0x0F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 4,
                                'a', 'b', 'c', 'd'};
    // Pads the item with 2 * 2 * 2 * 3 * 2 = 48 bytes of 0x11 after its 32 listed bytes, 80 bytes
    // in all.
    lut.resize(lut.size() + 2 * 2 * 2 * 3 * 2, 0x11);
    maker.makerSets = {{0,
                        {{KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, std::vector<uint8_t>(4096, 0x42)},
                         {KELMMXF_UL_KELM_LOOK_3D_LUT_DATA, lut},
                         {KELMMXF_UL_KELM_LOOK_FILE_INFORMATION, std::vector<uint8_t>(80, 0)},
                         {KELMMXF_UL_KELM_LOOK_VIDEO_PARAMETERS_V2, std::vector<uint8_t>(88, 0)}}}};
    samples.push_back({"layout_maker_items", fixtures::buildLayout(maker).bytes});
    // The dynamic block seed still carries the four maker sets from above; they and the entry
    // function are cleared only afterwards, so the based-sets seed holds neither.
    maker.pictureMetadataValue = [](uint64_t) { return fixtures::layoutDynamicEntry(std::vector<uint8_t>(256, 0x5A)); };
    samples.push_back({"layout_dynamic_block", fixtures::buildLayout(maker).bytes});
    maker.pictureMetadataValue = nullptr;
    maker.makerSets.clear();
    maker.dmScheme = true;
    maker.basedSets = {{0, {{KELMMXF_UL_USER_DEFINED_ACQUISITION_METADATA_SET, std::vector<uint8_t>(24, 0x0B)}}}};
    maker.trackItems = {{KELMMXF_UL_RDD_18_LENS_UNIT_METADATA_SET, std::vector<uint8_t>(12, 0x0E)}};
    samples.push_back({"layout_based_sets", fixtures::buildLayout(maker).bytes});
    // Unfinished clips of the clip writer: camera raw with sound, and ProRes without index,
    // both cut inside their last frame.
    for (const bool prores : {false, true}) {
        fixtures::MxfClipOptions unfinished;
        unfinished.frames = 3;
        // Camera raw clips get one sound channel and ProRes clips none.
        unfinished.preset.channels = prores ? 0 : 1;
        if (prores) {
            unfinished.preset.picture_type = KELMMXF_PICTURE_PRORES;
            // Picture sizes grow with the frame number n: frames 0, 1 and 2 take 600, 800 and 1000
            // bytes.
            unfinished.pictureBytes = [](uint32_t n) { return 600u + 200u * n; };
        }
        // The writer needs a file path, so the clip goes to a temporary file in the output folder;
        // it is removed once its bytes are held, leaving only the cut seed.
        const std::string path = std::string(argv[1]) + "/unfinished.tmp";
        const fixtures::UnfinishedClip clip = fixtures::unfinishedClip(path, unfinished);
        std::remove(path.c_str());
        // A clip the writer failed on is skipped without an error, so that seed is simply absent.
        if (clip.code == 0)
            samples.push_back({prores ? "unfinished_prores" : "unfinished_kelmraw",
                               fixtures::cutAt(clip.bytes, clip.written.pictureOffsets.back() + 40)});
    }
    // Each sample becomes a file named after it; the first failed write stops the program, and the
    // files already written stay.
    for (const fixtures::klv::Sample& sample : samples) {
        std::ofstream out(std::string(argv[1]) + "/" + sample.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(sample.bytes.data()), static_cast<std::streamsize>(sample.bytes.size()));
        // The stream state covers both a failed open and a failed write.
        if (!out) {
            std::cerr << "mxf_lib_write_fuzz_seeds: cannot write " << sample.name << "\n";
            return 1;
        }
    }
    // Clips of the clip writer with maker items of both layouts and frame items.
    fixtures::MxfClipOptions older;
    older.frames = 2;
    std::vector<uint8_t> lutItem = lut;
    // lut has at least 80 bytes after the padding, so index 27 lies inside it.
    lutItem[27] = 4;  // text length 4
    older.clipItems = {{0, std::vector<uint8_t>(4096, 0x42)}, {2, std::vector<uint8_t>(40, 0x21)}, {3, lutItem},
                       {7, std::vector<uint8_t>(80, 0)}};
    // Each frame's item 17 is 256 bytes of its own frame number: all zeros in frame 0, all ones in
    // frame 1.
    older.frameItems = {{17, [](uint32_t f) { return std::vector<uint8_t>(256, static_cast<uint8_t>(f)); }}};
    fixtures::MxfClipOptions newer;
    newer.frames = 2;
    newer.preset.picture_type = KELMMXF_PICTURE_PRORES;
    newer.preset.user_flags = KELMMXF_USER_RDD18_METADATA;
    newer.clipItems = {{9, std::vector<uint8_t>(12, 9)}, {11, std::vector<uint8_t>(16, 11)}, {13, std::vector<uint8_t>(8, 13)},
                       {15, std::vector<uint8_t>(8, 15)}};
    newer.frameItems = {{20, [](uint32_t f) { return std::vector<uint8_t>(10, static_cast<uint8_t>(f)); }}};
    // These two clips are written by the clip writer straight to the folder, not through the
    // samples, so they come after the loop and use their own check of the returned code.
    for (const auto& [name, options] : {std::pair{"builder_maker_items", older}, std::pair{"builder_based_sets", newer}}) {
        if (fixtures::writeMxfClip(std::string(argv[1]) + "/" + name, options).code != 0) {
            std::cerr << "mxf_lib_write_fuzz_seeds: cannot write " << name << "\n";
            return 1;
        }
    }
    return 0;
}
