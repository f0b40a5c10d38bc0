// Fuzz entry point of the selection XML reader: the input is the document, given as text and
// as a file. Whatever the bytes, the reader gives a selection or says it could not.
#include "extraction/selection_set.h"
#include "testing/temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const fixtures::TempDir dir;
    const SelectionLog quiet = [](int32_t, const std::string&) {};
    const std::string text(reinterpret_cast<const char*>(data), size);
    bool ok = true;
    const SelectionSet fromText = readSelectionXml(text, false, ok, quiet);
    if (!ok && !fromText.empty()) std::abort();
    const std::string path = dir.file("selection.xml");
    fixtures::writeFile(path, {data, size});
    const SelectionSet fromFile = readSelectionXml(path, true, ok, quiet);
    if (!ok && !fromFile.empty()) std::abort();
    return 0;
}
