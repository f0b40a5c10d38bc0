#include "extraction/csv_table.h"

#include <sys/mman.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

CsvTable::Block::Block(std::size_t size) : data_(nullptr), size_(0) {
    // Sizes are whole pages: mapped with one block to spare, the 2 MiB-aligned start is kept.
    if (size > SIZE_MAX - 2 * kBlockSize) throw std::bad_alloc();
    const std::size_t wanted = (size + kPageSize - 1) / kPageSize * kPageSize;
    const std::size_t mapped = wanted + kBlockSize;
    void* area = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + kBlockSize - 1) / kBlockSize * kBlockSize;
    const std::size_t head = aligned - start;
    if (head > 0) ::munmap(area, head);
    if (mapped - head > wanted) ::munmap(reinterpret_cast<char*>(aligned + wanted), mapped - head - wanted);
    data_ = reinterpret_cast<char*>(aligned);
    size_ = wanted;
    // Only a hint: where the kernel has no huge page to give, the block is served as usual.
    ::madvise(data_, size_, MADV_HUGEPAGE);
}

void CsvTable::Block::trim(std::size_t size) {
    const std::size_t kept = (size + kPageSize - 1) / kPageSize * kPageSize;
    if (kept >= size_) return;
    ::munmap(data_ + kept, size_ - kept);
    size_ = kept;
}

void CsvTable::Block::touch() {
    volatile char* const bytes = data_;
    for (std::size_t at = 0; at < size_; at += kPageSize) bytes[at] = 0;
}

CsvTable::Block::~Block() {
    if (data_ != nullptr) ::munmap(data_, size_);
}

CsvTable::Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

// The blocks that dropped tables left, shared by every table of the process.
struct CsvTable::Spares {
    std::mutex mutex;
    std::vector<Block> blocks;
};

CsvTable::Spares& CsvTable::spares() {
    // Never destroyed, so that a table dropped during the program's exit still finds it.
    static Spares* const kept = new Spares;
    return *kept;
}

CsvTable::Block CsvTable::takeBlock() {
    {
        Spares& pool = spares();
        const std::lock_guard<std::mutex> lock(pool.mutex);
        if (!pool.blocks.empty()) {
            Block block(std::move(pool.blocks.back()));
            pool.blocks.pop_back();
            return block;
        }
    }
    if (next_.valid()) return next_.get();
    return Block(kBlockSize);
}

void CsvTable::startNextBlock() {
    {
        Spares& pool = spares();
        const std::lock_guard<std::mutex> lock(pool.mutex);
        if (!pool.blocks.empty()) return;
    }
    try {
        next_ = std::async(std::launch::async, [] {
            Block block(kBlockSize);
            block.touch();
            return block;
        });
    } catch (const std::system_error&) {
        // No thread to be had: the next block is mapped when it is needed.
    }
}

std::size_t CsvTable::spareBlockCount() {
    Spares& pool = spares();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.blocks.size();
}

CsvTable::~CsvTable() {
    if (next_.valid()) {
        try {
            blocks_.push_back(next_.get());
        } catch (const std::exception&) {
            // A block that could not be mapped leaves nothing to keep.
        }
    }
    Spares& pool = spares();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    for (Block& block : blocks_) {
        if (block.size() != kBlockSize || pool.blocks.size() >= kMaxSpareBytes / kBlockSize) continue;
        pool.blocks.push_back(std::move(block));
    }
}

std::size_t CsvTable::heldBytes() const {
    std::size_t held = (blocks_.size() + (next_.valid() ? 1 : 0)) * kBlockSize;
    if (!areas_.empty()) {
        for (std::size_t i = 0; i + 1 < areas_.size(); ++i) held += areas_[i].size();
        // The current area's rows end in a piece that may be a huge page, backed whole.
        held += std::min(areas_.back().size(), (areaUsed_ + kBlockSize - 1) / kBlockSize * kBlockSize);
    }
    return held;
}

std::string_view CsvTable::store(std::string_view text) {
    if (text.empty()) return {};
    const std::span<char> room = rowRoom(0, text.size());
    std::memcpy(room.data(), text.data(), text.size());
    return keepRow(text.size());
}

std::span<char> CsvTable::rowRoom(std::size_t written, std::size_t more) {
    if (more > SIZE_MAX / 2 - written) throw std::bad_alloc();
    const std::size_t need = written + more;
    if (written == 0) rowInArea_ = false;
    // The row's bytes so far came from the last room: they are at the start of the rest of
    // the current block or area, and `written` fits that rest.
    const std::size_t blockRest = blockCapacity_ - blockUsed_;
    const std::size_t areaRest = areas_.empty() ? 0 : areas_.back().size() - areaUsed_;
    char* const block = blocks_.empty() ? nullptr : blocks_.back().data() + blockUsed_;
    char* const area = areas_.empty() ? nullptr : areas_.back().data() + areaUsed_;
    char* const row = rowInArea_ ? area : block;
    if (!rowInArea_) {
        if (need <= blockRest) return {block, blockRest};
        if (need <= kLargeRow) {
            // A small row leaves less than kLargeRow of the block unused.
            Block next = takeBlock();
            if (written > 0) std::memcpy(next.data(), row, written);
            blocks_.push_back(std::move(next));
            blockUsed_ = 0;
            blockCapacity_ = kBlockSize;
            return {blocks_.back().data(), blockCapacity_};
        }
    }
    if (need <= areaRest) {
        if (!rowInArea_ && written > 0) std::memcpy(area, row, written);
        rowInArea_ = true;
        return {area, areaRest};
    }
    // A fresh area with room for the row to grow twice over: the area before it keeps the
    // pages of its rows only (none: it goes).
    Block fresh(std::max(kAreaSize, 2 * need));
    if (written > 0) std::memcpy(fresh.data(), row, written);
    if (!areas_.empty()) {
        if (areaUsed_ == 0) {
            areas_.pop_back();
        } else {
            areas_.back().trim(areaUsed_);
        }
    }
    areas_.push_back(std::move(fresh));
    areaUsed_ = 0;
    rowInArea_ = true;
    return {areas_.back().data(), areas_.back().size()};
}

std::string_view CsvTable::keepRow(std::size_t size) {
    if (rowInArea_) {
        rowInArea_ = false;
        const std::string_view text(areas_.back().data() + areaUsed_, size);
        areaUsed_ += size;
        return text;
    }
    if (size == 0) return {};
    const std::string_view text(blocks_.back().data() + blockUsed_, size);
    blockUsed_ += size;
    prepareNextBlock();
    return text;
}

void CsvTable::appendWrittenRow(int32_t frameIndex, std::size_t size, uint32_t layout) {
    appendWrittenRow(frameIndex, size, layout, nullptr);
}

void CsvTable::appendWrittenRow(int32_t frameIndex, std::size_t size, uint32_t layout, const uint32_t* marks) {
    const std::string_view text = keepRow(size);
    const bool marked = marks != nullptr && !marks_.empty();
    rows_.push_back({frameIndex, text, layout, false, marked});
    if (!marks_.empty()) {
        if (marked) {
            rowMarks_.insert(rowMarks_.end(), marks, marks + marks_.size());
        } else {
            rowMarks_.resize(rowMarks_.size() + marks_.size(), UINT32_MAX);
        }
    }
    if (layout != kNoLayout) lastLayout_ = layout;
}

void CsvTable::appendRow(int32_t frameIndex, std::string_view text, uint32_t layout) {
    rows_.push_back({frameIndex, store(text), layout, false, false});
    if (!marks_.empty()) rowMarks_.resize(rowMarks_.size() + marks_.size(), UINT32_MAX);
    if (layout != kNoLayout) lastLayout_ = layout;
}

void CsvTable::markColumns(std::vector<ColumnMark> marks) {
    if (!rows_.empty() || !layouts_.empty() || marks.size() > kMaxMarks) return;
    marks_ = std::move(marks);
}

bool CsvTable::markedSeparators(std::size_t i, std::span<const std::size_t> cells,
                                std::span<std::size_t> positions) const {
    const Row& row = rows_[i];
    // finishRows gives a rewritten row no layout: its cells moved.
    if (!row.marked || row.layout == kNoLayout || cells.size() != marks_.size() || positions.size() < cells.size())
        return false;
    const std::vector<std::size_t>& marked = markedCells_[row.layout];
    if (!std::equal(cells.begin(), cells.end(), marked.begin(), marked.end())) return false;
    const uint32_t* kept = rowMarks_.data() + i * marks_.size();
    for (std::size_t m = 0; m < cells.size(); ++m)
        positions[m] = kept[m] == UINT32_MAX ? std::string_view::npos : std::size_t{kept[m]};
    return true;
}

uint32_t CsvTable::addLayout(const std::vector<Column>& cells) {
    std::vector<uint32_t> ids;
    ids.reserve(cells.size());
    for (const Column& cell : cells) {
        auto known = std::find_if(columns_.begin(), columns_.end(), [&](const Column& c) {
            return c.occurrence == cell.occurrence && c.name == cell.name && c.theme == cell.theme;
        });
        if (known != columns_.end()) {
            ids.push_back(static_cast<uint32_t>(known - columns_.begin()));
            continue;
        }
        auto sameTheme = std::find_if(columns_.begin(), columns_.end(),
                                      [&](const Column& c) { return c.theme == cell.theme; });
        columnThemes_.push_back(sameTheme != columns_.end() ? columnThemes_[sameTheme - columns_.begin()]
                                                            : static_cast<uint32_t>(columns_.size()));
        columns_.push_back(cell);
        const auto id = static_cast<uint32_t>(columns_.size() - 1);
        ids.push_back(id);
        // A new column goes right after the column that precedes it in this layout; when
        // that one belongs to another theme, after the rest of that theme's columns there.
        auto at = order_.begin();
        if (ids.size() > 1) {
            const uint32_t previous = ids[ids.size() - 2];
            at = std::find(order_.begin(), order_.end(), previous) + 1;
            const std::string& theme = columns_[previous].theme;
            if (theme != cell.theme)
                while (at != order_.end() && columns_[*at].theme == theme) ++at;
        }
        order_.insert(at, id);
    }
    names.assign(1, "Index");
    keys.assign(1, "---");
    for (uint32_t id : order_) {
        names.push_back(columns_[id].name);
        keys.push_back(columns_[id].key);
    }
    std::vector<std::size_t>& marked = markedCells_.emplace_back();
    for (const ColumnMark& mark : marks_) {
        auto named = std::find_if(ids.begin(), ids.end(), [&](uint32_t id) { return columns_[id].name == mark.name; });
        marked.push_back(named == ids.end() ? std::string_view::npos
                                            : static_cast<std::size_t>(named - ids.begin()) + 1 + mark.after);
    }
    layouts_.push_back(std::move(ids));
    lastLayout_ = static_cast<uint32_t>(layouts_.size() - 1);
    return lastLayout_;
}

void CsvTable::finishRows(char separator, const RowRewritten& rewritten) {
    // Per layout: for each of the table's columns, the row cell that holds it (0: none).
    std::vector<std::vector<std::size_t>> sources(layouts_.size());
    for (std::size_t l = 0; l < layouts_.size(); ++l) {
        if (layouts_[l] == order_) continue;
        sources[l].resize(order_.size(), 0);
        for (std::size_t j = 0; j < order_.size(); ++j) {
            auto at = std::find(layouts_[l].begin(), layouts_[l].end(), order_[j]);
            if (at != layouts_[l].end()) sources[l][j] = static_cast<std::size_t>(at - layouts_[l].begin()) + 1;
        }
    }
    std::string text;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        Row& row = rows_[r];
        if (row.layout == kNoLayout || sources[row.layout].empty()) continue;
        const std::vector<std::string_view> cells = splitCsvLine(row.text, separator);
        text.assign(cells.front());
        for (std::size_t source : sources[row.layout]) {
            text += separator;
            if (source == 0 || source >= cells.size()) {
                text += "--";
            } else {
                text.append(cells[source]);
            }
        }
        if (rewritten) rewritten(r, row.text.size(), text.size());
        row.text = store(text);
        row.layout = kNoLayout;
    }
}

void appendCsvCell(std::string& line, std::string_view cell, char separator) {
    const bool special = std::any_of(cell.begin(), cell.end(), [separator](char c) {
        return c == separator || c == '"' || c == '\r' || c == '\n';
    });
    if (!special) {
        line.append(cell);
        return;
    }
    line += '"';
    for (char c : cell) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

CsvRowWriter::CsvRowWriter(CsvTable& table, char separator, uint32_t layout)
    : table_(table), separator_(separator), layout_(layout) {
    std::memset(special_, 0, sizeof special_);
    for (char c : {separator, '"', '\r', '\n'}) special_[static_cast<unsigned char>(c)] = 1;
    startMarks();
}

void CsvRowWriter::startMarks() {
    cells_ = 0;
    nextMark_ = SIZE_MAX;
    markCount_ = 0;
    if (layout_ == CsvTable::kNoLayout || !table_.marksColumns() || layout_ >= table_.layoutCount()) return;
    const std::vector<std::size_t>& cells = table_.markedCells(layout_);
    markCount_ = cells.size();
    markCells_ = cells.data();
    for (std::size_t m = 0; m < markCount_; ++m) {
        marks_[m] = UINT32_MAX;
        nextMark_ = std::min(nextMark_, markCells_[m]);
    }
    // No row has a cell 0 after a separator; npos is never reached.
    if (nextMark_ == 0 || nextMark_ == std::string_view::npos) nextMark_ = SIZE_MAX;
}

void CsvRowWriter::mark(std::size_t position) {
    std::size_t next = SIZE_MAX;
    for (std::size_t m = 0; m < markCount_; ++m) {
        if (markCells_[m] == cells_) {
            marks_[m] = position < UINT32_MAX ? static_cast<uint32_t>(position) : UINT32_MAX;
        } else if (markCells_[m] > cells_ && markCells_[m] < next) {
            next = markCells_[m];
        }
    }
    if (next == std::string_view::npos) next = SIZE_MAX;
    nextMark_ = next;
}

void CsvRowWriter::appendWritten(std::string_view cells, std::size_t count, const uint32_t* separators,
                                 uint32_t base) {
    if (room_.size() - size_ < cells.size()) room_ = table_.rowRoom(size_, cells.size());
    if (!cells.empty()) std::memcpy(room_.data() + size_, cells.data(), cells.size());
    const std::size_t first = cells_;
    if (separators != nullptr) {
        while (nextMark_ != SIZE_MAX && nextMark_ <= first + count) {
            const std::size_t k = nextMark_ - first - 1;
            cells_ = nextMark_;
            mark(size_ + (k == 0 ? 0 : separators[k - 1] - base));
        }
    } else if (nextMark_ != SIZE_MAX && nextMark_ <= first + count) {
        // The kept text starts at a cell's separator: its separators are those of its cells.
        const std::size_t at = size_;
        forEachCsvSeparator(cells, separator_, [&](std::size_t position) {
            if (++cells_ == nextMark_) mark(at + position);
            return cells_ < first + count;
        });
        // Text that does not hold its cells leaves the row without kept separators.
        if (cells_ != first + count) markCount_ = 0;
    }
    cells_ = first + count;
    size_ += cells.size();
}

void CsvRowWriter::putQuoted(std::string_view cell, bool separated) {
    // A separator, the two quotes and the cell with each quote doubled: the quotes are
    // counted only when the room could be short of a cell of quotes alone. The cell's plain
    // copy, which is in the room, is written over from the cell itself.
    const std::size_t rest = room_.size() - size_;
    if (rest < 3 || cell.size() > (rest - 3) / 2) {
        const auto quotes = static_cast<std::size_t>(std::count(cell.begin(), cell.end(), '"'));
        const std::size_t need = std::size_t{separated} + 2 + cell.size() + quotes;
        if (need > rest) grow(need);
    }
    char* out = room_.data() + size_;
    if (separated) *out++ = separator_;
    *out++ = '"';
    for (char c : cell) {
        if (c == '"') *out++ = '"';
        *out++ = c;
    }
    *out++ = '"';
    size_ = static_cast<std::size_t>(out - room_.data());
}

void CsvRowWriter::finish(int32_t frameIndex, uint32_t layout) {
    // The kept separators stand only where the row holds as many cells as its layout has.
    const bool marked = markCount_ != 0 && layout == layout_ && cells_ == table_.layout(layout).size();
    table_.appendWrittenRow(frameIndex, size_, layout, marked ? marks_ : nullptr);
    room_ = {};
    size_ = 0;
    startMarks();
}

std::size_t findNthSeparator(std::string_view line, char separator, std::size_t n) {
    std::size_t found = std::string_view::npos;
    if (n == 0) return found;
    forEachCsvSeparator(line, separator, [&](std::size_t position) {
        if (--n > 0) return true;
        found = position;
        return false;
    });
    return found;
}

std::vector<std::string_view> splitCsvLine(std::string_view line, char separator) {
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    forEachCsvSeparator(line, separator, [&](std::size_t position) {
        cells.push_back(line.substr(start, position - start));
        start = position + 1;
        return true;
    });
    cells.push_back(line.substr(start));
    return cells;
}
