/*
 * Writes the look file information item field by field in the layout the header gives, with every
 * number big-endian.
 */
#include "testing/mxf/maker_items.h"

#include <algorithm>

namespace fixtures {
namespace {

void putBe(std::vector<uint8_t>& out, uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> lookFileInformationItem(const std::string& name, const std::string& note,
                                             const LookItemLayout& layout) {
    std::vector<uint8_t> b;
    // 76 counts the fixed fields, 4+2+2+2+64+2, so the stated total is the whole item's size: the
    // note "a note" gives 82.
    putBe(b, 76 + note.size(), 4);
    putBe(b, layout.version, 2);
    putBe(b, layout.flags, 2);
    putBe(b, layout.nameLength == 0xFFFF ? name.size() : layout.nameLength, 2);
    const size_t field = b.size();
    b.resize(field + 64, 0);
    // Longer names are cut at 64 bytes, and shorter ones keep the zero padding from resize.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 64), b.begin() + static_cast<std::ptrdiff_t>(field));
    putBe(b, layout.noteLength == 0xFFFF ? note.size() : layout.noteLength, 2);
    b.insert(b.end(), note.begin(), note.end());
    return b;
}

}  // namespace fixtures
