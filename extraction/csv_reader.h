// Reading back a CSV table that the writer in csv_table.h wrote, record by record, with the
// writer's own quoting rules: a cell that starts with a double quote is quoted; inside it two
// double quotes stand for one, and the separator, CR and LF belong to the cell; it ends at the
// next double quote that is not doubled. A record ends at a line feed outside quoted cells
// (a CR just before it is dropped), so a quoted cell may span lines.
//
// Bytes the writer never writes are read leniently, never refused: after a closing quote,
// the text up to the next separator or line end still belongs to the cell; a quote inside an
// unquoted cell is a character; a quoted cell that the end of the bytes cuts holds what came
// before the end; a last line without a line end is a record, and an empty file has none.
//
// The bytes come in blocks from a file (or from memory): a table is never held whole. A read
// error, a record longer than kMaxCsvRecordBytes or one with more cells than
// kMaxCsvRecordCells ends the reading with an error that says so; the records before it stay
// read.
#pragma once

#include "foundation/file_handle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One record: its cells, unquoted, in order.
class CsvRecord {
public:
    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t i) const {
        const std::size_t start = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(start, ends_[i] - start);
    }
    // A line with nothing on it: one empty cell.
    bool isBlank() const { return ends_.size() == 1 && ends_[0] == 0; }

private:
    friend class CsvReader;
    void clear() {
        text_.clear();
        ends_.clear();
    }
    std::string text_;               // the cells' texts one after another
    std::vector<std::size_t> ends_;  // where each cell's text ends in text_
};

class CsvReader {
public:
    // Bytes read from a file at a time.
    static constexpr std::size_t kBlockBytes = 256u * 1024u;

    // Reads the file, `blockBytes` (at least 1) at a time; a file that cannot be opened fails
    // at once (error() gives the reason).
    CsvReader(const std::string& path, char separator, std::size_t blockBytes = kBlockBytes);
    // Reads the bytes given.
    static CsvReader fromText(std::string text, char separator);

    CsvReader(CsvReader&&) = default;
    CsvReader& operator=(CsvReader&&) = default;
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The next record; false at the end of the bytes or once the reading failed.
    bool next(CsvRecord& record);
    bool failed() const { return !error_.empty(); }
    // Why the reading failed, empty while it did not.
    const std::string& error() const { return error_; }
    // The bytes read from the source so far.
    uint64_t bytesRead() const { return bytesRead_; }

private:
    CsvReader(char separator) : separator_(separator) {}
    // More bytes into the buffer; false at the end or on a read error.
    bool refill();
    void fail(std::string reason);

    char separator_;
    std::size_t blockBytes_ = kBlockBytes;
    foundation::FileHandle file_;
    std::string buffer_;
    std::size_t at_ = 0;  // the next byte of buffer_ to read
    bool end_ = false;    // the source has no more bytes
    uint64_t bytesRead_ = 0;
    std::string error_;
};
