// Fuzz entry point of the CSV table reader: the input is a table, read from memory and from a
// file in small blocks (1 to 7 bytes, by the first byte, so that records, cells and quotes
// are split between blocks), with TAB and with ',' as the separator. Whatever the bytes, both reads give the same
// records, and the records written back by the table's writer read back unchanged.
#include "extraction/csv_reader.h"
#include "extraction/csv_table.h"
#include "testing/temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <string>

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
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i > 0) *written += separator;
            appendCsvCell(*written, a[i], separator);
        }
        *written += "\r\n";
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
        std::string written;
        readInStep(CsvReader::fromText(bytes, separator), CsvReader(path, separator, blockBytes), separator,
                   &written);
        readInStep(CsvReader::fromText(bytes, separator), CsvReader::fromText(written, separator), separator, nullptr);
    }
    return 0;
}
