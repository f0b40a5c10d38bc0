// Fuzz entry point of the CSV table reader: the input is a table, read from memory and from a
// file in small blocks (1 to 7 bytes, by the first byte, so that records, cells and quotes
// are split between blocks), with TAB and with ',' as the separator. Whatever the bytes, both reads give the same
// records, and the records written back by the table's writer read back unchanged. The
// separator walk finds in the bytes the separators a byte-by-byte reading finds, and in each
// record written back one separator less than the record has cells.
#include "extraction/csv_reader.h"
#include "extraction/csv_table.h"
#include "testing/temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool sameCells(const CsvRecord& a, const CsvRecord& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Reads both in step; every record of `first` is written to `written` (when not null) as the
// table's writer writes it. Aborts where the two differ.
void readInStep(CsvReader first, CsvReader second, char separator, std::string* written) {
    CsvRecord a;
    CsvRecord b;
    for (;;) {
        const bool more = first.next(a);
        if (more != second.next(b)) std::abort();
        if (!more) return;
        if (!sameCells(a, b)) std::abort();
        if (written == nullptr) continue;
        std::string line;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i > 0) line += separator;
            appendCsvCell(line, a[i], separator);
        }
        if (splitCsvLine(line, separator).size() != a.size()) std::abort();
        *written += line;
        *written += "\r\n";
    }
}

// Walks `text` for separators, stopping after `most`, against a byte-by-byte reading in which
// every quote opens or closes a quoted stretch. Aborts where the two differ.
void walkInStep(std::string_view text, char separator, std::size_t most) {
    std::size_t byte = 0;
    bool quoted = false;
    std::size_t seen = 0;
    forEachCsvSeparator(text, separator, [&](std::size_t position) {
        for (; byte < position; ++byte) {
            if (text[byte] == '"') quoted = !quoted;
            if (text[byte] == separator && !quoted) std::abort();
        }
        if (position != byte || position >= text.size() || quoted || text[byte] != separator) std::abort();
        ++byte;
        return ++seen < most;
    });
    if (seen == most) return;
    for (; byte < text.size(); ++byte) {
        if (text[byte] == '"') quoted = !quoted;
        if (text[byte] == separator && !quoted) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const fixtures::TempDir dir;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = dir.file("table.csv");
    fixtures::writeFile(path, {data, size});
    const std::size_t blockBytes = 1 + (size == 0 ? 0 : data[0] % 7);
    for (const char separator : {'\t', ','}) {
        walkInStep(bytes, separator, size < 2 ? SIZE_MAX : 1 + data[1]);
        std::string written;
        readInStep(CsvReader::fromText(bytes, separator), CsvReader(path, separator, blockBytes), separator,
                   &written);
        readInStep(CsvReader::fromText(bytes, separator), CsvReader::fromText(written, separator), separator, nullptr);
    }
    return 0;
}
