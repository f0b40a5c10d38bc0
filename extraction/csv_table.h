// The CSV table of one clip and the cell helpers that build and read its lines; plain text
// code that knows nothing of the engine.
//
// Cells are written as they are, except that a cell holding the separator, a double quote,
// CR or LF is quoted: put between double quotes, each double quote inside doubled. The
// helpers below that find separators in a line skip quoted cells.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The table being assembled for one clip: header names, source keys and the row texts.
// Rows live in fixed blocks that never move, so that a long clip's table is held once,
// without the copies a growing buffer makes. The blocks are mapped in 2 MiB-aligned pieces
// that the kernel may back with huge pages: a first touch of a fresh page is costly on a
// virtual machine, and a long clip's rows fill thousands of them. Once the current block
// is half full, the next one is mapped and touched on a helper thread, so that the rows
// move on into memory that is ready.
//
// A row that does not fit the rest of the current block moves on to a fresh block only when
// it is small (at most kLargeRow bytes, a sixteenth of a block), so a block is left with
// less than that unused. A larger row goes to an area of the large rows instead, and the
// block stays current for the rows after it. An area is address space reserved for many
// large rows one after the other (mapped like a block, in 2 MiB-aligned pieces that may be
// huge pages), backed only as far as rows are written, and trimmed to the pages of its rows
// when the next large row does not fit it. A row written in place asks for room for its
// cells as they are, and for more only when a cell is quoted. So the memory that holds a
// table's rows (heldBytes) stays below the bytes of the rows it stored plus a fifteenth of
// them, plus three blocks: the unused rest of the current block, the next block made ready,
// and the huge page that the current area's last row ends in.
//
// The cells of a row follow its own frame's entries, which differ between frames (a frame
// that could not be read, a partner camera, a look block). Each row therefore names its
// layout: the column of each of its cells after the index. The table's columns are every
// column that any layout holds, merged in the order the layouts give; finishRows() rewrites
// the rows of other layouts to these columns, with "--" where a frame lacks an entry, so
// that every row holds each value under its own name.
class CsvTable {
public:
    static constexpr uint32_t kNoLayout = UINT32_MAX;
    // The bytes of a block of rows, and the largest row that moves on to a fresh block when
    // it does not fit the rest of the current one.
    static constexpr std::size_t kBlockSize = 2u << 20;
    static constexpr std::size_t kLargeRow = kBlockSize / 16;

    // A column: the theme and entry name it comes from, the how-many-th entry of that name
    // in the theme (0 for the first), and its source key.
    struct Column {
        std::string theme;
        std::string name;
        uint32_t occurrence = 0;
        std::string key;
    };

    CsvTable() = default;
    // Hands its whole blocks (and a next block made ready) to the next table of the run (up
    // to kMaxSpareBytes in all), so that a run of many clips writes its rows into memory
    // already mapped and touched.
    ~CsvTable();
    // Blocks that dropped tables left and no table has taken yet.
    static std::size_t spareBlockCount();
    CsvTable(const CsvTable&) = delete;
    CsvTable& operator=(const CsvTable&) = delete;

    // The header line's cells ("Index", then the columns) and the key line's cells ("---",
    // then each column's key); kept up to date as layouts are added.
    std::vector<std::string> names{"Index"};
    std::vector<std::string> keys{"---"};

    // Stores a copy of one row (without line end) of the frame with the given index, whose
    // cells after the index follow `layout` (kNoLayout: the table's own columns).
    void appendRow(int32_t frameIndex, std::string_view text, uint32_t layout = kNoLayout);
    // Writing a row in place (see CsvRowWriter): the room for the row being written, from
    // its first byte, at least `written + more` bytes long. Where the row is has not that
    // much left, its first `written` bytes move to a fresh block or a large rows' area. With
    // `written` 0 a new row begins, whatever an unfinished one before it left.
    std::span<char> rowRoom(std::size_t written, std::size_t more);
    // Keeps the first `size` bytes of the row written in the last room as the next row.
    void appendWrittenRow(int32_t frameIndex, std::size_t size, uint32_t layout = kNoLayout);
    // Marks the last row appended as made from a frame that could not be read whole.
    void markLastRowDamaged() { rows_.back().damaged = true; }
    std::size_t rowCount() const { return rows_.size(); }
    std::string_view row(std::size_t i) const { return rows_[i].text; }
    int32_t rowFrameIndex(std::size_t i) const { return rows_[i].frameIndex; }
    bool rowDamaged(std::size_t i) const { return rows_[i].damaged; }
    // The bytes of memory that hold the rows, between rows: the blocks (the one being made
    // ready too) and the pages of the large rows' areas up to their last row, the current
    // area's in whole 2 MiB pieces.
    std::size_t heldBytes() const;

    // Layouts: `lastLayout()` is the layout of the last row that named one (kNoLayout when
    // none did); `layout(id)` its column ids in cell order; `layoutCount()` how many exist.
    uint32_t lastLayout() const { return lastLayout_; }
    std::size_t layoutCount() const { return layouts_.size(); }
    const std::vector<uint32_t>& layout(uint32_t id) const { return layouts_[id]; }
    const Column& column(uint32_t id) const { return columns_[id]; }
    // A number that the columns of one theme share and no other column has.
    uint32_t columnTheme(uint32_t id) const { return columnThemes_[id]; }
    // Adds a layout made of these columns (the keys of columns already known are kept) and
    // merges its new columns into the table's: each after the column that precedes it in
    // the layout (and after the rest of that column's theme when it is of another theme).
    // Returns the layout's id.
    uint32_t addLayout(const std::vector<Column>& cells);
    // Rewrites every row whose layout is not the table's columns to the table's columns,
    // "--" standing for a cell that its frame did not have. Call once, after the last row.
    // `rewritten`, when given, learns of each row rewritten (its number, its size before and
    // after) before the row is stored; what it throws leaves the rows after it as they were.
    using RowRewritten = std::function<void(std::size_t row, std::size_t before, std::size_t after)>;
    void finishRows(char separator, const RowRewritten& rewritten = {});

    // Marked separators: a pass over the finished rows that needs a few separators of every
    // row (the WQN realignment) finds them kept instead of walking each row to them. Mark m
    // stands for the separator in front of the cell `after` cells past the first column named
    // `name`, numbered as the header numbers its cells ("Index" is cell 0). Takes effect only
    // before the first row (at most kMaxMarks marks); rows written by a CsvRowWriter from then
    // on keep the positions of their marked separators.
    struct ColumnMark {
        std::string name;
        std::size_t after = 0;
    };
    static constexpr std::size_t kMaxMarks = 8;
    void markColumns(std::vector<ColumnMark> marks);
    bool marksColumns() const { return !marks_.empty(); }
    // Per mark, the cell it stands for in layout `layout` (npos where the layout lacks the name).
    const std::vector<std::size_t>& markedCells(uint32_t layout) const { return markedCells_[layout]; }
    // Row i's separators in front of `cells` (by mark, as markedCells gives them for the
    // row's layout), each a position in the row or npos where the row has no such cell. False
    // when the row kept none for these cells: a row stored whole, written with other cells
    // marked, or rewritten by finishRows.
    bool markedSeparators(std::size_t i, std::span<const std::size_t> cells, std::span<std::size_t> positions) const;
    // Used by CsvRowWriter::finish: the row's marked separators (by mark, UINT32_MAX: none),
    // or null when it kept none.
    void appendWrittenRow(int32_t frameIndex, std::size_t size, uint32_t layout, const uint32_t* marks);

private:
    static constexpr std::size_t kMaxSpareBytes = 64u << 20;
    // The address space of a large rows' area (more where one row needs it).
    static constexpr std::size_t kAreaSize = 16u << 20;
    static constexpr std::size_t kPageSize = 4096;

    // One mapping, unmapped when dropped: a block of rows or a large rows' area.
    class Block {
    public:
        // At least `size` bytes in whole pages, 2 MiB-aligned, that the kernel may back with
        // huge pages where they are written.
        explicit Block(std::size_t size);
        ~Block();
        Block(Block&& other) noexcept;
        Block& operator=(Block&&) = delete;
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        char* data() const { return data_; }
        // Writes a byte of every page, so that the kernel backs the whole block now.
        void touch();
        std::size_t size() const { return size_; }
        // Unmaps the pages past those that hold the first `size` bytes (0 < size <= size()).
        void trim(std::size_t size);

    private:
        char* data_;
        std::size_t size_;
    };

    struct Row {
        int32_t frameIndex;
        std::string_view text;
        uint32_t layout;
        bool damaged;
        bool marked;  // rowMarks_ holds its marked separators
    };
    std::string_view store(std::string_view text);
    // Keeps the first `size` bytes of the last room as the next row's text.
    std::string_view keepRow(std::size_t size);
    // A block: a spare one of a dropped table or the one made ready, else a new one.
    Block takeBlock();
    // Has the next block made ready on a helper thread once the current one is half full,
    // unless a spare one waits or one is being made already.
    void prepareNextBlock() {
        if (!next_.valid() && blockUsed_ > kBlockSize / 2) startNextBlock();
    }
    void startNextBlock();
    struct Spares;
    static Spares& spares();

    std::vector<Block> blocks_;  // the last one is the current block
    std::future<Block> next_;    // the next block, being made ready
    std::size_t blockUsed_ = 0;
    std::size_t blockCapacity_ = 0;
    std::vector<Block> areas_;  // the large rows' areas; the last one is current
    std::size_t areaUsed_ = 0;
    bool rowInArea_ = false;  // the last room is in the current area
    std::vector<Row> rows_;
    std::vector<Column> columns_;                 // by column id
    std::vector<uint32_t> columnThemes_;          // by column id: the first column id of its theme
    std::vector<uint32_t> order_;                 // the table's columns, as ids
    std::vector<std::vector<uint32_t>> layouts_;  // by layout id
    std::vector<ColumnMark> marks_;
    std::vector<std::vector<std::size_t>> markedCells_;  // by layout id, per mark
    std::vector<uint32_t> rowMarks_;                     // per row, per mark (UINT32_MAX: none)
    uint32_t lastLayout_ = kNoLayout;
};

// Appends one cell to a line, quoted when it holds the separator, '"', CR or LF.
void appendCsvCell(std::string& line, std::string_view cell, char separator);

// Writes one row of a table cell by cell straight into the table's memory, each cell as
// appendCsvCell writes it: the row costs no copy, and a cell's test for quoting is a table
// look-up per byte.
class CsvRowWriter {
public:
    // With a layout, the row's cells follow it and the writer keeps the row's marked
    // separators (see CsvTable::markColumns); finish() must then name the same layout.
    CsvRowWriter(CsvTable& table, char separator, uint32_t layout = CsvTable::kNoLayout);
    CsvRowWriter(const CsvRowWriter&) = delete;
    CsvRowWriter& operator=(const CsvRowWriter&) = delete;

    // The row's first cell.
    void firstCell(std::string_view cell) { put(cell, false); }
    // A separator, then a cell.
    void nextCell(std::string_view cell) {
        // The cell's separator goes at size_, wherever the row moves.
        if (++cells_ == nextMark_) mark(size_);
        put(cell, true);
    }
    // Appends the row written so far to the table; the writer then starts a new row.
    void finish(int32_t frameIndex, uint32_t layout);
    // Bytes of the row written so far, and what was written from byte `from` on.
    std::size_t size() const { return size_; }
    std::string_view written(std::size_t from) const { return {room_.data() + from, size_ - from}; }
    // Appends `count` cells exactly as an earlier row's writer wrote them (each after its
    // separator). Where `separators` is given they are known: that of the first cell starts
    // `cells`, that of cell k > 0 lies at separators[k - 1] - base; else the text is walked
    // for them when a marked cell is among these.
    void appendWritten(std::string_view cells, std::size_t count, const uint32_t* separators = nullptr,
                       uint32_t base = 0);

private:
    void put(std::string_view cell, bool separated) {
        // Room for a separator and the cell as it is; a cell to be quoted asks for more.
        if (cell.size() >= room_.size() - size_) grow(cell.size() + 1);
        char* out = room_.data() + size_;
        if (separated) *out++ = separator_;
        const auto* in = reinterpret_cast<const unsigned char*>(cell.data());
        unsigned char special = 0;
        for (std::size_t i = 0; i < cell.size(); ++i) {
            const unsigned char c = in[i];
            out[i] = static_cast<char>(c);
            special |= special_[c];
        }
        if (special == 0) {
            size_ = static_cast<std::size_t>(out + cell.size() - room_.data());
            return;
        }
        putQuoted(cell, separated);
    }
    // Writes the cell quoted over its plain copy, with the room it needs.
    void putQuoted(std::string_view cell, bool separated);
    void grow(std::size_t more) { room_ = table_.rowRoom(size_, more); }
    // Keeps `position` for the marks of cell cells_ and finds the next marked cell.
    void mark(std::size_t position);
    void startMarks();

    CsvTable& table_;
    const char separator_;
    const uint32_t layout_;
    unsigned char special_[256];  // 1 for the bytes that make a cell quoted
    std::span<char> room_;
    std::size_t size_ = 0;   // bytes of the row written
    std::size_t cells_ = 0;  // cells after the first
    // Marked separators (see CsvTable::markColumns) of the layout given: the cell of each
    // mark, the position kept for it, and the next marked cell (SIZE_MAX: none).
    std::size_t markCount_ = 0;
    const std::size_t* markCells_ = nullptr;
    uint32_t marks_[CsvTable::kMaxMarks];
    std::size_t nextMark_ = SIZE_MAX;
};

// The position of the n-th separator (n >= 1) outside quoted cells, or npos.
std::size_t findNthSeparator(std::string_view line, char separator, std::size_t n);

// The cells of a line split at separators outside quoted cells (cells stay as written).
std::vector<std::string_view> splitCsvLine(std::string_view line, char separator);

// Calls visit(position) for each separator of a line outside quoted cells, in order, for as
// long as it returns true. A quote only ever stands in a quoted cell, where quotes come in
// pairs: every quote opens or closes one, so a run of quotes leaves a quoted stretch open
// when it opened one and its count is odd, or when it was inside one and its count is even.
// Each byte of the line is looked at about once for quotes and once for the separator,
// whatever the cells hold: a cell of doubled quotes is one run, crossed eight bytes at a time.
template <typename Visit>
void forEachCsvSeparator(std::string_view line, char separator, Visit visit) {
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return found ? static_cast<const char*>(found) : end;
    };
    const char* quote = next(begin, '"');
    const char* at = begin;
    // Before the first quote no cell is quoted: the separators there are found eight bytes at
    // a time, each byte that equals the separator marked by its top bit.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
        const uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(separator);
        while (quote - at >= 8) {
            uint64_t word;
            std::memcpy(&word, at, sizeof word);
            const uint64_t x = word ^ pattern;
            for (uint64_t found = ~(((x & kLow7) + kLow7) | x | kLow7); found != 0; found &= found - 1) {
                const auto position = static_cast<std::size_t>(at - begin) + std::countr_zero(found) / 8;
                if (!visit(position)) return;
            }
            at += 8;
        }
    }
    // Past the run of quotes that starts at `from`.
    auto pastQuotes = [end](const char* from) {
        constexpr uint64_t kQuotes = 0x2222222222222222ull;
        while (end - from >= 8) {
            uint64_t word;
            std::memcpy(&word, from, sizeof word);
            if (word != kQuotes) break;
            from += 8;
        }
        while (from != end && *from == '"') ++from;
        return from;
    };
    // The first separator at or past `at`: a search that ended inside quoted text stays
    // good until `at` passes it, so a long quoted cell is not searched again for each of its
    // quotes.
    const char* stop = next(at, separator);
    while (at < end) {
        if (stop < at) stop = next(at, separator);
        if (quote <= stop && quote < end) {
            // A quoted stretch opens at `quote`; it ends after a run of quotes that closes it.
            const char* past = pastQuotes(quote);
            bool open = (past - quote) % 2 == 1;
            while (open) {
                const char* run = next(past, '"');
                if (run == end) return;  // the rest of the line is quoted
                past = pastQuotes(run);
                open = (past - run) % 2 == 0;
            }
            at = past;
            quote = next(at, '"');
            continue;
        }
        if (stop == end || !visit(static_cast<std::size_t>(stop - begin))) return;
        at = stop + 1;
    }
}
