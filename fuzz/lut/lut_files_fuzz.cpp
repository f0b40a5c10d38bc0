// Fuzz entry point of the LUT readers: the input is one file, read as every file type the
// reader knows (text with and without index, binary, LUT XML, and by name and content), into
// a LUT of a fixed shape and, adjusted, into the shape its data gives; and as a look file's
// XML. Whatever the bytes, each read gives a LUT or an error. The fixed shape is small (4
// entries of 3 channels) so that an input can fill it: the default shape's 65,536 entries
// were filled first on every read, which held the entry at a few inputs a second, and no
// input could ever complete such a LUT.
#include "lut/kl_lut.h"
#include "lut/tarvo_look_file.h"
#include "testing/temp_dir.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    constexpr int kChannels = 3;
    constexpr int kEntries = 4;
    static const fixtures::TempDir dir;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"input.lut", "input.binlut", "input.xml"}) {
        const std::string path = dir.file(name);
        fixtures::writeFile(path, {data, size});
        for (int type : {LUT_FILE_TEXT_INDEX, LUT_FILE_TEXT, LUT_FILE_BINARY, LUT_FILE_AUTO, LUT_FILE_XML}) {
            for (const bool adjust : {false, true}) {
                KLlut<unsigned short> lut(kChannels, kEntries);
                lut.readFileFromDisk(path, type, adjust);
            }
        }
    }
    KLlut<float> values(kChannels, kEntries);
    values.readFromString(text, false, true);
    TarvoLookFile look;
    if (!look.parseXML(text).isError) look.buildXML();
    return 0;
}
