// Byte builders for the camera maker's items in MXF clip metadata, for tests.
//
//   Bytes look = fixtures::lookFileInformationItem("day.look", "a note");
//   fixtures::LookItemLayout odd;  odd.nameLength = 50;   // a stated length that lies
//
// The look file information item: total length (4, big-endian), version (2), flags (2),
// name length (2), the name in a 64-byte field (cut at 64), note length (2), the note.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct LookItemLayout {
    uint16_t version = 1;
    uint16_t flags = 0;
    // 0xFFFF: the real length of the name / note.
    uint16_t nameLength = 0xFFFF;
    uint16_t noteLength = 0xFFFF;
};

std::vector<uint8_t> lookFileInformationItem(const std::string& name, const std::string& note,
                                             const LookItemLayout& layout = {});

}  // namespace fixtures
