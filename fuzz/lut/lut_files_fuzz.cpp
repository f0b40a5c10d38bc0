// Fuzz entry point of the LUT readers: the input is one file, read as every file type the
// reader knows (text with and without index, binary, LUT XML, and by name and content), and
// as a look file's XML. Whatever the bytes, each read gives a LUT or an error.
#include "lut/kl_lut.h"
#include "lut/tarvo_look_file.h"
#include "testing/temp_dir.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const fixtures::TempDir dir;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"input.lut", "input.binlut", "input.xml"}) {
        const std::string path = dir.file(name);
        fixtures::writeFile(path, {data, size});
        for (int type : {LUT_FILE_TEXT_INDEX, LUT_FILE_TEXT, LUT_FILE_BINARY, LUT_FILE_AUTO, LUT_FILE_XML}) {
            KLlut<unsigned short> lut;
            lut.readFileFromDisk(path, type, false);
        }
    }
    KLlut<float> values;
    values.readFromString(text, false, true);
    TarvoLookFile look;
    if (!look.parseXML(text).isError) look.buildXML();
    return 0;
}
