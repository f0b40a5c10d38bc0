// Writes the seed inputs of the colour library's fuzz entry points, made by the look
// writers of testing/: look files into FOLDER/look_files and atoms, each behind the index of
// its key in the core's key table, into FOLDER/atoms.
//
//   colorscience_write_fuzz_seeds FOLDER     (the folders are created when missing)
#include "colorscience/kelm2_image_core.h"
#include "testing/look_atoms.h"
#include "testing/temp_dir.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace looks = fixtures::looks;

// Finds the key's index in the core's key table by string comparison and writes that index as one
// byte ahead of the atom bytes, so the atom fuzz entry point, which reads its first byte modulo
// the table size, picks the same key back. For example, a key at index 3 gives a file that starts
// with byte 3.
void writeAtom(const std::string& folder, const std::string& name, const char* key, std::vector<uint8_t> atom) {
    const auto& keys = CameraImageCore::Kelm2ImageCore::kAtomKeys;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (std::strcmp(keys[i].key, key) != 0) continue;
        atom.insert(atom.begin(), static_cast<uint8_t>(i));
        fixtures::writeFile(folder + "/atoms/" + name, atom);
        return;
    }
    // Reached only when no entry of the table matches the key; main's handler prints the message
    // and returns 1.
    throw std::runtime_error(std::string("no such key: ") + key);
}

}  // namespace

// Takes exactly one argument, the output folder; any other count prints the usage and returns 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: colorscience_write_fuzz_seeds FOLDER\n";
        return 1;
    }
    // Any exception from creating the folders, writing a file or looking up a key ends here with
    // exit status 1, so some seeds may already be written.
    try {
        const std::string folder = argv[1];
        std::filesystem::create_directories(folder + "/look_files");
        std::filesystem::create_directories(folder + "/atoms");

        looks::LookFileSpec plain;
        plain.parameters = looks::defaultLookParameters();
        plain.designKey = "com.kelm.kct.video_param";
        fixtures::writeFile(folder + "/look_files/plain.klk", looks::lookFile(plain));
        // Starts from a copy of the plain spec, so both files share the default parameters; the
        // fields set below add the LUT, note, design data and colour space name.
        looks::LookFileSpec full = plain;
        full.lut = looks::rampMesh(33);
        full.lutFileName = "grade.cube";
        full.note = "a note";
        full.designKey = "grade.key";
        full.designData = {1, 2, 3, 4};
        full.colorSpaceName = "com.apple.proapps.colorspace.p3.d65.gamma26";
        fixtures::writeFile(folder + "/look_files/full.klk", looks::lookFile(full));

        const looks::VideoParameters video = looks::defaultVideoParameters();
        writeAtom(folder, "video_param", "com.kelm.camera.look.video_param", looks::videoParamAtom(video));
        writeAtom(folder, "video_param_v2", "com.kelm.camera.look.video_param_v2",
                  looks::videoParamV2Atom(video, "com.apple.proapps.colorspace.rec2100.d65.hlg"));
        writeAtom(folder, "asc_cdl", "com.apple.proapps.color.asc-cdl", looks::ascCdlAtom(looks::defaultCdlParameters()));
        writeAtom(folder, "information", "com.kelm.camera.look.information",
                  looks::lookInformationAtom("grade.cube", "note"));
        looks::Lut3dAtomSpec lut;
        writeAtom(folder, "lut3d", "com.kelm.camera.look.lut3d", looks::lut3dAtom(lut));
        // The same spec is reused, so the second LUT atom differs from the first only by its
        // colour space name.
        lut.colorSpaceName = "com.apple.proapps.colorspace.rec2020.d65.gamma24";
        writeAtom(folder, "lut3d_with_cdl", "com.kelm.camera.look.lut3d_with_cdl", looks::lut3dAtom(lut));
        looks::RawLutBlockSpec raw;
        raw.lutFileName = "grade.cube";
        raw.meshPoints = 5;
        raw.samples = looks::rampMesh(5);
        raw.design = looks::RawLutBlockSpec::Design::Data;
        raw.designKey = "key";
        raw.designData = {1, 2, 3};
        raw.note = "note";
        writeAtom(folder, "kelmraw_lut", "com.kelm.kelmraw.lut3d", looks::rawLutBlock(raw));
        // A second block under the same key, using the video-parameters design and a smaller mesh,
        // so the seeds cover both design kinds.
        looks::RawLutBlockSpec videoRaw;
        videoRaw.design = looks::RawLutBlockSpec::Design::VideoParameters;
        videoRaw.meshPoints = 3;
        videoRaw.samples = looks::rampMesh(3);
        writeAtom(folder, "kelmraw_video", "com.kelm.kelmraw.lut3d", looks::rawLutBlock(videoRaw));
    } catch (const std::exception& e) {
        std::cerr << "colorscience_write_fuzz_seeds: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
