// Fuzz entry point of the UTF-8 decoders: the input is a text of any bytes, copied into an
// allocation of exactly its length, so that a read past the end is a sanitizer report.
// Walking forwards by `used` always advances and stays inside the text; a sequence found
// before an index never starts before the text.
#include "gui/core/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto text = std::make_unique<unsigned char[]>(size);
    if (size != 0) std::memcpy(text.get(), data, size);
    std::size_t pos = 0;
    while (pos < size) {
        uint32_t used = 0;
        Gui::utf8Decode(text.get() + pos, size - pos, used);
        if (used == 0 || used > size - pos) std::abort();
        pos += used;
    }
    for (std::size_t index = 0; index <= size; ++index) {
        uint32_t used = 0;
        if (Gui::utf8DecodeBefore(text.get(), index, used) != Gui::kUtf8Invalid && used > index) std::abort();
        (void)Gui::isUtf8LeadByte(index < size ? text[index] : 0);
    }
    return 0;
}
