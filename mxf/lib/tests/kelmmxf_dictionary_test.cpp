// The dictionary against two references kept with the tests: ROWS.csv (the register values
// of every published row) and private_rows.md (the maker's rows, the rows compared under a
// partial mask and the KLV fill item).
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_sets.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Expected values for one dictionary row. `length` -1 stands for a variable length, and `kind` is
// compared only when `hasKind` is set, which only `privateRows` does.
struct Expected {
    std::array<uint8_t, 16> key{};
    std::array<uint8_t, 16> mask{};
    uint8_t tag[2] = {0, 0};
    int32_t length = -1;
    bool hasKind = false;
    uint32_t kind = 0;
};

// Uses `getline`, so consecutive separators yield empty parts, while a trailing separator yields
// none. A leading `|` gives an empty first cell, which is why table columns start at index 1.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// Trims spaces only, not tabs; a string of only spaces gives an empty string.
std::string trim(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Empty parts are skipped, so surrounding spaces do no harm. A part that is not hex makes
// `std::stoul` throw.
std::vector<uint8_t> hexBytes(const std::string& dotted, char separator = '.') {
    std::vector<uint8_t> bytes;
    for (const std::string& part : split(dotted, separator))
        if (!trim(part).empty()) bytes.push_back(static_cast<uint8_t>(std::stoul(trim(part), nullptr, 16)));
    return bytes;
}

// One CSV record; fields in double quotes may hold commas and doubled quotes.
std::vector<std::string> csvFields(const std::string& line) {
    // Starts with one empty field, so an empty line gives one field and a trailing comma adds an
    // empty one. For example, `1,"a,""b""",c` gives `1`, `a,"b"` and `c`. Carriage returns outside
    // quotes are dropped.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

// If the file cannot be opened, the loop reads nothing and an empty map comes back, which the
// callers' count checks then catch.
std::map<int, Expected> privateRows() {
    std::ifstream in(std::string(FERRULE_TEST_DATA_DIR) + "/private_rows.md");
    std::map<int, Expected> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells = split(line, '|');
        // Only table lines whose first column starts with a digit are rows; header and separator
        // lines are skipped.
        if (cells.size() < 7 || trim(cells[1]).empty() || !std::isdigit(static_cast<unsigned char>(trim(cells[1])[0])))
            continue;
        Expected e;
        const std::vector<uint8_t> tail = hexBytes(cells[2]);
        // A short key tail is reported here, but the copy below stops at the tail's end, leaving
        // the remaining key bytes zero.
        EXPECT_EQ(tail.size(), 12u) << line;
        const uint8_t prefix[4] = {0x06, 0x0E, 0x2B, 0x34};
        for (int i = 0; i < 4; ++i) e.key[i] = prefix[i];
        for (size_t i = 0; i < 12 && i < tail.size(); ++i) e.key[4 + i] = tail[i];
        e.mask.fill(0xFF);
        // Mask entries are "byte:value" pairs with 1-based byte numbers; for example, "14:00"
        // clears index 13. Unlisted bytes stay 0xFF.
        for (const std::string& m : split(trim(cells[3]), ' ')) {
            if (m.empty()) continue;
            const std::vector<std::string> byteAndValue = split(m, ':');
            e.mask[std::stoul(byteAndValue[0]) - 1] = static_cast<uint8_t>(std::stoul(byteAndValue[1], nullptr, 16));
        }
        const std::vector<uint8_t> tag = hexBytes(cells[4], ' ');
        // `at` throws if the tag column holds fewer than two bytes.
        e.tag[0] = tag.at(0);
        e.tag[1] = tag.at(1);
        e.length = trim(cells[5]) == "var" ? -1 : std::stoi(trim(cells[5]));
        e.hasKind = true;
        e.kind = static_cast<uint32_t>(std::stoul(trim(cells[6]), nullptr, 16));
        rows[std::stoi(trim(cells[1]))] = e;
    }
    return rows;
}

// The published rows from ROWS.csv, with the dictionary's decisions applied: dynamic tags
// (FF FF) for the rows the clip writer tags itself and the sets and labels without a tag,
// "Capture Gamma Equation" sharing key and tag with the Transfer Characteristic, the
// 10-byte Product Version, the element keys of MPEG and ProRes pictures with free element
// count and number, and the two system item rows the registers do not carry.
std::map<int, Expected> publishedRows() {
    // The first line is a header and is skipped. Records with fewer than 8 fields are dropped, and
    // a repeated row number keeps the last record.
    std::ifstream in(std::string(FERRULE_TEST_DATA_DIR) + "/ROWS.csv");
    std::map<int, std::vector<std::string>> records;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const std::vector<std::string> f = csvFields(line);
        if (f.size() >= 8) records[std::stoi(f[0])] = f;
    }
    EXPECT_EQ(records.size(), 235u);
    std::set<int> dynamicTag = {127, 128, 201, 202};
    for (int r = 133; r <= 137; ++r) dynamicTag.insert(r);
    for (int r = 169; r <= 177; ++r) dynamicTag.insert(r);
    for (int r = 189; r <= 199; ++r) dynamicTag.insert(r);
    for (int r = 206; r <= 237; ++r) dynamicTag.insert(r);
    std::map<int, Expected> rows;
    for (const auto& [row, f] : records) {
        // Column 5 replaces the register key in column 4 when it is not empty. A tag of "-" or
        // "none" leaves the tag at 00 00.
        if (f[4] == "-" || f[4].empty()) continue;  // not in the registers
        Expected e;
        const std::vector<uint8_t> key = hexBytes(f[5].empty() ? f[4] : f[5]);
        std::copy(key.begin(), key.end(), e.key.begin());
        e.mask.fill(0xFF);
        if (f[6] != "-" && f[6] != "none") {
            const std::vector<uint8_t> tag = hexBytes(f[6], ' ');
            e.tag[0] = tag[0];
            e.tag[1] = tag[1];
        }
        if (dynamicTag.count(row)) e.tag[0] = e.tag[1] = 0xFF;
        // `rfind` at position 0 tests for a prefix, so any length starting with "var" counts as
        // variable.
        e.length = f[7].rfind("var", 0) == 0 ? -1 : std::stoi(f[7]);
        rows[row] = e;
    }
    // Done after the loop, so row 110 has already been read from the file.
    rows[89].key = rows[110].key;
    rows[89].tag[0] = rows[110].tag[0];
    rows[89].tag[1] = rows[110].tag[1];
    rows[38].length = 10;
    const std::vector<uint8_t> mpeg = hexBytes("06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.05.00");
    const std::vector<uint8_t> prores = hexBytes("06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.17.00");
    std::copy(mpeg.begin(), mpeg.end(), rows[134].key.begin());
    std::copy(prores.begin(), prores.end(), rows[225].key.begin());
    // Bytes 14 and 16, the element count and number, are left free;
    // `PictureElementsWithAnyCountAndNumber` exercises this.
    for (int r : {134, 225}) rows[r].mask[13] = rows[r].mask[15] = 0x00;
    const std::vector<uint8_t> pack = hexBytes("06.0E.2B.34.02.05.01.01.0D.01.03.01.04.01.01.00");
    const std::vector<uint8_t> set = hexBytes("06.0E.2B.34.02.53.01.01.0D.01.03.01.14.02.01.00");
    // Rows 16 and 17 replace any CSV data for those rows, with a tag of 00 00 and a variable
    // length.
    for (int r : {16, 17}) {
        Expected e;
        std::copy((r == 16 ? pack : set).begin(), (r == 16 ? pack : set).end(), e.key.begin());
        e.mask.fill(0xFF);
        rows[r] = e;
    }
    return rows;
}

// Looks the row up by number in `kelmmxf_ul_dictionary`. Failure messages give 1-based byte
// numbers, to match the mask notation in the private table.
void expectRow(int row, const Expected& e) {
    const kelmmxf_ul_entry& entry = kelmmxf_ul_dictionary[row];
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(entry.key[i], e.key[static_cast<size_t>(i)]) << "row " << row << " key byte " << i + 1;
        EXPECT_EQ(entry.mask[i], e.mask[static_cast<size_t>(i)]) << "row " << row << " mask byte " << i + 1;
    }
    EXPECT_EQ(entry.local_tag[0], e.tag[0]) << "row " << row;
    EXPECT_EQ(entry.local_tag[1], e.tag[1]) << "row " << row;
    EXPECT_EQ(entry.value_length, e.length) << "row " << row;
    if (e.hasKind) {
        EXPECT_EQ(entry.value_kind, e.kind) << "row " << row;
    }
}

TEST(KelmmxfDictionary, HasAllRows) {
    EXPECT_EQ(KELMMXF_UL_ROW_COUNT, 381u);
    EXPECT_EQ(KELMMXF_UL_PRIMER_PACK, &kelmmxf_ul_dictionary[6]);
    EXPECT_EQ(KELMMXF_UL_KELM_SOUND_INFORMATION_SET, &kelmmxf_ul_dictionary[380]);
    for (uint32_t row = 0; row < KELMMXF_UL_ROW_COUNT; ++row) {
        ASSERT_NE(kelmmxf_ul_dictionary[row].name, nullptr) << row;
        // Each row's key must match its own row under that row's mask.
        EXPECT_EQ(kelmmxf_check_key(kelmmxf_ul_dictionary[row].key, &kelmmxf_ul_dictionary[row]), 0) << row;
    }
}

TEST(KelmmxfDictionary, PrivateAndMaskedRowsAsListed) {
    std::map<int, Expected> rows = privateRows();
    // Row 124 is compared with byte 9 set to 0D instead of its listed value.
    ASSERT_EQ(rows.size(), 170u);
    // Generic Data Essence Descriptor: byte 9 is 0D, as in every structural set.
    rows[124].key[8] = 0x0D;
    for (const auto& [row, e] : rows) expectRow(row, e);
}

TEST(KelmmxfDictionary, PublishedRowsAsRegistered) {
    const std::map<int, Expected> privates = privateRows();
    int compared = 0;
    for (const auto& [row, e] : publishedRows()) {
        // A row in the private table is checked by the private test only, so it is skipped here;
        // 211 is the count of published rows that remain.
        if (privates.count(row)) continue;
        expectRow(row, e);
        ++compared;
    }
    EXPECT_EQ(compared, 211);
}

TEST(KelmmxfDictionary, SharedNamesAreDistinctRows) {
    EXPECT_STREQ(KELMMXF_UL_STATIC_TRACK_DESCRIPTIVE_METADATA->name, KELMMXF_UL_STATIC_TRACK_DESCRIPTIVE_METADATA_DM_SEGMENT->name);
    EXPECT_EQ(KELMMXF_UL_STATIC_TRACK_DESCRIPTIVE_METADATA->key[14], 0x3A);
    EXPECT_EQ(KELMMXF_UL_STATIC_TRACK_DESCRIPTIVE_METADATA_DM_SEGMENT->key[14], 0x41);
    EXPECT_EQ(KELMMXF_UL_KELM_MEDIA_MODEL_NAME_3->key[15], 0x0C);
    EXPECT_EQ(KELMMXF_UL_KELM_FRAMELINE_RECTANGLE_V1_2->key[15], 0x01);
}

// For the MPEG and ProRes element keys, every combination of count (byte 14) and number (byte 16)
// must match. The ProRes key must fail against the MPEG row with -6, because byte 15 differs and
// is kept by the mask.
TEST(KelmmxfDictionary, PictureElementsWithAnyCountAndNumber) {
    for (uint8_t count : {0x01, 0x02, 0x7F}) {
        for (uint8_t number : {0x00, 0x01, 0x05}) {
            uint8_t mpeg[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, count, 0x05, number};
            uint8_t prores[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, count, 0x17, number};
            EXPECT_EQ(kelmmxf_check_key(mpeg, KELMMXF_UL_MPEG_FRAME_WRAPPING), 0);
            EXPECT_EQ(kelmmxf_check_key(prores, KELMMXF_UL_PRORES_PICTURE_ELEMENT), 0);
            EXPECT_EQ(kelmmxf_check_key(prores, KELMMXF_UL_MPEG_FRAME_WRAPPING), -6);
        }
    }
    // The generic system item frees bytes 14 to 16 and bit 0x10 of byte 13.
    uint8_t system[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00};
    EXPECT_EQ(kelmmxf_check_key(system, KELMMXF_UL_GENERIC_SYSTEM_ITEM), 0);
    // 0x14 differs from 0x04 only in bit 0x10, which the mask frees.
    system[12] = 0x14;
    EXPECT_EQ(kelmmxf_check_key(system, KELMMXF_UL_GENERIC_SYSTEM_ITEM), 0);
    // 0x05 differs from 0x04 in bit 0x01, which the mask keeps, so the match fails.
    system[12] = 0x05;
    EXPECT_EQ(kelmmxf_check_key(system, KELMMXF_UL_GENERIC_SYSTEM_ITEM), -6);
    // The LUT rows free byte 16, the LUT number.
    uint8_t lut[16];
    std::copy(KELMMXF_UL_KELM_LOOK_3D_LUT_DATA->key, KELMMXF_UL_KELM_LOOK_3D_LUT_DATA->key + 16, lut);
    lut[15] = 3;
    EXPECT_EQ(kelmmxf_check_key(lut, KELMMXF_UL_KELM_LOOK_3D_LUT_DATA), 0);
}

TEST(KelmmxfDictionary, SetWritersAreBoundToTheirRows) {
    // Each listed row must carry exactly this writer, and every other row must have none; rows 122
    // and 124 share the same writer.
    const std::map<uint32_t, kelmmxf_set_writer> writers = {
        {7, kelmmxf_write_ps},         {11, kelmmxf_write_id},       {14, kelmmxf_write_its},
        {46, kelmmxf_write_aped},      {118, kelmmxf_write_ased},    {122, kelmmxf_write_gded},
        {124, kelmmxf_write_gded},     {128, kelmmxf_write_smtc},    {135, kelmmxf_write_mped},
        {137, kelmmxf_write_smmp},     {191, kelmmxf_write_smtt},    {192, kelmmxf_write_smgs},
        {196, kelmmxf_write_smsc},     {197, kelmmxf_write_smmed},   {198, kelmmxf_write_smspd},
        {210, kelmmxf_write_cs},       {211, kelmmxf_write_ecd},     {233, kelmmxf_write_cped},
        {255, kelmmxf_write_rdd18udam}, {257, kelmmxf_write_abpesd}, {260, kelmmxf_write_smst},
        {261, kelmmxf_write_smds},     {267, kelmmxf_write_ardmf},   {274, kelmmxf_write_mldm}};
    for (uint32_t row = 0; row < KELMMXF_UL_ROW_COUNT; ++row) {
        const auto it = writers.find(row);
        EXPECT_EQ(kelmmxf_ul_dictionary[row].set_writer, it == writers.end() ? nullptr : it->second) << row;
    }
}

}  // namespace
