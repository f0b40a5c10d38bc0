#include "extraction/csv_output.h"

#include "extraction/metadata_extractor.h"
#include "extraction/text_output.h"
#include "foundation/file_utils.h"
#include "foundation/text_equal.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>

namespace {

const std::string kMasterTc = "Master TC";
const std::string kTimeCodeTheme = "Time Code";

std::string joinCells(const std::vector<std::string>& cells, char separator) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += separator;
        appendCsvCell(line, cells[i], separator);
    }
    return line;
}

// An unsigned 32-bit decimal after optional leading white space; what follows the digits
// is ignored. False without digits or when the number does not fit.
bool parseUnsigned(std::string_view text, uint32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    uint64_t number = 0;
    const std::size_t digitsStart = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        number = number * 10 + static_cast<uint64_t>(text[i] - '0');
        if (number > UINT32_MAX) return false;
    }
    if (i == digitsStart) return false;
    value = static_cast<uint32_t>(number);
    return true;
}

// The cell of a line between its n-th separator and the next one (or the line's end when
// toEnd is set); false when a needed separator is missing.
bool cellAfterSeparator(std::string_view line, char separator, std::size_t n, bool toEnd,
                        std::string_view& cell) {
    // Both separators in one walk over the line.
    std::size_t start = std::string_view::npos;
    std::size_t stop = std::string_view::npos;
    if (n > 0) {
        std::size_t seen = 0;
        forEachCsvSeparator(line, separator, [&](std::size_t position) {
            if (++seen == n) start = position;
            if (seen <= n) return true;
            stop = position;
            return false;
        });
    }
    if (start == std::string_view::npos) return false;
    if (stop == std::string_view::npos) {
        if (!toEnd) return false;
        stop = line.size();
    }
    cell = line.substr(start + 1, stop - start - 1);
    return true;
}

// The index cell of a row, written in `buffer`: the frame index right-aligned in 8
// characters, as printf's "%8d" writes it.
std::string_view indexCell(char (&buffer)[16], int32_t index) {
    char digits[12];
    const auto length = static_cast<std::size_t>(std::to_chars(digits, std::end(digits), index).ptr - digits);
    const std::size_t padding = length < 8 ? 8 - length : 0;
    std::memset(buffer, ' ', padding);
    std::memcpy(buffer + padding, digits, length);
    return std::string_view(buffer, padding + length);
}

// The console form: cells split at TABs, runs of TABs counting as one.
std::vector<std::string_view> consoleCells(std::string_view line) {
    std::vector<std::string_view> cells = splitCsvLine(line, '\t');
    std::erase_if(cells, [](std::string_view cell) { return cell.empty(); });
    return cells;
}

// Returns the bytes printed.
std::size_t printConsoleLine(const std::vector<std::string_view>& cells, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t j = 0; j < cells.size(); ++j) {
        line.append(cells[j]);
        // Cells past the header's columns get the least padding a column has.
        const std::size_t width = j < widths.size() ? widths[j] : cells[j].size() + 2;
        line.append(width > cells[j].size() ? width - cells[j].size() : 0, ' ');
    }
    line += '\n';
    std::cout << line;
    return line.size();
}

// What the pruning learns while it walks the entries named "Master TC" in order.
class TimecodePruning {
public:
    // Entry j of `theme`, whose first entry comes at `position` among the entries walked:
    // false when the entry was taken out (nothing more of the theme is walked then).
    bool see(MetaDataTheme& theme, std::size_t j, std::size_t position) {
        ++count_;
        if (count_ == 1) firstPosition_ = position + j;
        if (count_ == 2 && position + j == firstPosition_ + 1) {
            theme.entries.erase(theme.entries.begin() + static_cast<std::ptrdiff_t>(j));
            return false;
        }
        if (theme.entries[j].value == "--") missing_ = true;
        return true;
    }
    void finish(std::vector<MetaDataTheme>& themes) const {
        if (count_ != 1 || missing_) return;
        auto timeCode = std::find_if(themes.begin(), themes.end(),
                                     [](const MetaDataTheme& t) { return t.name == kTimeCodeTheme; });
        if (timeCode != themes.end()) themes.erase(timeCode);
    }

private:
    int count_ = 0;
    bool missing_ = false;
    std::size_t firstPosition_ = 0;
};

}  // namespace

void pruneTimecodeTheme(std::vector<MetaDataTheme>& themes) {
    TimecodePruning pruning;
    std::size_t position = 0;
    for (MetaDataTheme& theme : themes) {
        std::size_t j = 0;
        for (; j < theme.entries.size(); ++j)
            if (theme.entries[j].name == kMasterTc && !pruning.see(theme, j, position)) break;
        position += j;
    }
    pruning.finish(themes);
}

void pruneTimecodeTheme(std::vector<MetaDataTheme>& themes, std::span<const std::vector<uint32_t>* const> masterTc) {
    TimecodePruning pruning;
    std::size_t position = 0;
    for (std::size_t t = 0; t < themes.size(); ++t) {
        // The entries walked: all of them, or those before the one taken out.
        std::size_t walked = themes[t].entries.size();
        for (const uint32_t j : *masterTc[t]) {
            if (pruning.see(themes[t], j, position)) continue;
            walked = j;
            break;
        }
        position += walked;
    }
    pruning.finish(themes);
}

// ---- The engine's CSV operations --------------------------------------------------------------

struct MetaDataExtractor::WqnShift {
    std::size_t firstColumn;  // c1: the first WQN column
    std::size_t lastColumn;   // c2: the last WQN column
    std::size_t lagColumn;    // cv: the lag value column
    uint32_t lag;             // rows are moved up by this many frames
    std::size_t shiftedRows;  // rows 0 .. shiftedRows - 1 take the data of a later row
    // Per row, kMarks positions: its separators number c1, c2 + 1, cv and cv + 1 (npos: none).
    const std::vector<std::size_t>* marks;

    enum Mark : std::size_t { kFirst, kPastLast, kLag, kPastLag, kMarks };

    // The separators a shift and the lag vote read, of each row, from one walk per row: for
    // each row the kMarks positions of the separators number c1, c2 + 1, cv and cv + 1.
    static std::vector<std::size_t> markRows(const CsvTable& table, char separator, std::size_t firstColumn,
                                             std::size_t lastColumn, std::size_t lagColumn) {
        constexpr std::size_t npos = std::string_view::npos;
        const std::size_t wanted[kMarks] = {firstColumn, lastColumn + 1, lagColumn, lagColumn + 1};
        const std::size_t last = *std::max_element(std::begin(wanted), std::end(wanted));
        std::vector<std::size_t> marks(table.rowCount() * kMarks, npos);
        for (std::size_t i = 0; i < table.rowCount(); ++i) {
            std::size_t* const row = marks.data() + i * kMarks;
            // The row writer kept them (markWqnColumns): each must still be a separator.
            if (table.markedSeparators(i, wanted, {row, kMarks}) &&
                std::all_of(row, row + kMarks, [&](std::size_t p) {
                    return p == npos || (p < table.row(i).size() && table.row(i)[p] == separator);
                }))
                continue;
            std::fill(row, row + kMarks, npos);
            std::size_t seen = 0;
            forEachCsvSeparator(table.row(i), separator, [&](std::size_t position) {
                ++seen;
                for (std::size_t k = 0; k < kMarks; ++k)
                    if (wanted[k] == seen) row[k] = position;
                return seen < last;
            });
        }
        return marks;
    }

    // Row i with the cells from the first to the last WQN column taken from row i + lag and
    // its lag value "0", built in `text`.
    std::string_view apply(const CsvTable& table, std::size_t i, std::string& text) const {
        constexpr std::size_t npos = std::string_view::npos;
        const std::string_view row = table.row(i);
        const std::string_view later = table.row(i + lag);
        const std::size_t* const rowMarks = marks->data() + i * kMarks;
        const std::size_t* const laterMarks = marks->data() + (i + lag) * kMarks;
        const std::size_t p = rowMarks[kFirst];
        const std::size_t r = rowMarks[kPastLast];
        const std::size_t u = laterMarks[kFirst];
        const std::size_t w = laterMarks[kPastLast];
        const bool moved = p != npos && r != npos && p <= r && u != npos && w != npos && u <= w;

        // Separator cv (or cv + 1) of the rebuilt row: row[0, p) + later[u, w] + row(r, end).
        auto rebuilt = [&](std::size_t n, Mark mark) {
            if (!moved || n < firstColumn) return rowMarks[mark];
            if (n <= lastColumn + 1) {
                const std::size_t q = laterMarks[mark];
                return q == npos ? npos : p + (q - u);
            }
            const std::size_t q = rowMarks[mark];
            return q == npos ? npos : q - r + p + (w - u);
        };
        const std::size_t lagStart = rebuilt(lagColumn, kLag);
        const std::size_t lagStop = rebuilt(lagColumn + 1, kPastLag);

        if (moved) {
            text.assign(row.substr(0, p)).append(later.substr(u, w - u + 1)).append(row.substr(r + 1));
        } else {
            text.assign(row);
        }
        if (lagStart != npos && lagStop != npos) text.replace(lagStart + 1, lagStop - lagStart - 1, "0");
        return text;
    }
};

namespace {

// True when the frame's entries are, in order, the columns of the layout.
bool hasLayout(const CsvTable& table, uint32_t layout, const std::vector<MetaDataTheme>& themes) {
    const std::vector<uint32_t>& ids = table.layout(layout);
    std::size_t k = 0;
    for (const MetaDataTheme& theme : themes) {
        // The theme of a column is compared by name once; its other columns share its number.
        uint32_t checkedTheme = UINT32_MAX;
        for (const MetaDataEntry& entry : theme.entries) {
            if (k == ids.size()) return false;
            const uint32_t id = ids[k++];
            const CsvTable::Column& column = table.column(id);
            if (!sameText(column.name, entry.name)) return false;
            if (table.columnTheme(id) != checkedTheme) {
                if (column.theme != theme.name) return false;
                checkedTheme = table.columnTheme(id);
            }
        }
    }
    return k == ids.size();
}

// The layout of a frame's entries: the one of the row before when it fits, else a known one,
// else a new one.
uint32_t rowLayout(CsvTable& table, const std::vector<MetaDataTheme>& themes, bool withKeys) {
    const uint32_t last = table.lastLayout();
    if (last != CsvTable::kNoLayout && hasLayout(table, last, themes)) return last;
    for (std::size_t l = 0; l < table.layoutCount(); ++l)
        if (hasLayout(table, static_cast<uint32_t>(l), themes)) return static_cast<uint32_t>(l);
    std::vector<CsvTable::Column> cells;
    for (const MetaDataTheme& theme : themes) {
        for (std::size_t j = 0; j < theme.entries.size(); ++j) {
            const MetaDataEntry& entry = theme.entries[j];
            uint32_t occurrence = 0;
            for (std::size_t k = 0; k < j; ++k) occurrence += theme.entries[k].name == entry.name ? 1 : 0;
            std::string key;
            if (withKeys) {
                auto found = entry.attributes.find("QTKEY");
                key = found != entry.attributes.end() ? found->second : "None";
            }
            cells.push_back({theme.name, entry.name, occurrence, std::move(key)});
        }
    }
    return table.addLayout(cells);
}

}  // namespace

void MetaDataExtractor::appendThemeCells(CsvRowWriter& row, const MetaDataTheme& theme, std::string& debugCell) const {
    for (const MetaDataEntry& entry : theme.entries) {
        if (!mDebug) {
            row.nextCell(entry.value);
            continue;
        }
        auto hex = entry.attributes.find("Hex");
        debugCell.assign(entry.value).append(" [");
        if (hex != entry.attributes.end()) debugCell.append(hex->second);
        debugCell += ']';
        row.nextCell(debugCell);
    }
}

void MetaDataExtractor::markWqnColumns(CsvTable& table) const {
    if (!mWqnLagRealignment || mWqnFirstBorder.empty() || mWqnLastBorder.empty() || table.layoutCount() != 0) return;
    // The separators WqnShift::markRows looks for, in its order.
    table.markColumns({{mWqnFirstBorder, 0}, {mWqnLastBorder, 1}, {"Wqn Lag Value", 0}, {"Wqn Lag Value", 1}});
}

void MetaDataExtractor::appendCsvRow(int32_t index, const std::vector<MetaDataTheme>& themes,
                                     CsvTable& table) {
    const char separator = csvSeparator();
    markWqnColumns(table);
    const uint32_t layout = rowLayout(table, themes, mShowQuickTimeKeys);
    CsvRowWriter row(table, separator, layout);
    char number[16];
    // Under a blank separator the padding would read as empty cells: the index is quoted then.
    row.firstCell(indexCell(number, index));

    std::string debugCell;
    for (const MetaDataTheme& theme : themes) appendThemeCells(row, theme, debugCell);
    row.finish(index, layout);
    countTableRow(table);
}

namespace {

// Whether writing `value` as a cell gives the kept cell of `size` bytes at `cell`: a cell is
// written as its value unless it is quoted, and a quoted cell starts with a quote, which no
// unquoted cell does. Values that change mostly differ in their first or last byte.
inline bool keptCellHolds(const char* cell, std::size_t size, const std::string& value) {
    if (size != value.size()) return false;
    if (size == 0) return true;
    const char* const text = value.data();
    if (cell[0] != text[0] || cell[size - 1] != text[size - 1] || cell[0] == '"') return false;
    for (std::size_t i = 1; i + 1 < size; ++i)
        if (cell[i] != text[i]) return false;
    return true;
}

// Whether `kept` has its cell ends, found in its text where not known yet, for `count` cells.
// They are found here, on the first update in place after the theme was written whole, not
// while it is written: most themes written whole (QuickTime's every frame) are never updated
// in place.
bool findCellEnds(MetaDataExtractor::KeptCells& kept, std::size_t count, char separator) {
    if (kept.ends.size() == count) return true;
    // Ends are kept in 32 bits.
    if (kept.text.size() > UINT32_MAX) return false;
    kept.ends.clear();
    // Each cell follows its separator: a cell ends where the next separator or the text does.
    forEachCsvSeparator(kept.text, separator, [&](std::size_t position) {
        if (position != 0) kept.ends.push_back(static_cast<uint32_t>(position));
        return true;
    });
    kept.ends.push_back(static_cast<uint32_t>(kept.text.size()));
    if (kept.ends.size() == count) return true;
    kept.ends.clear();
    return false;
}

// Writes the entries' cells where `kept` holds a cell per entry with its end: the kept cells
// of unchanged values are copied a run at a time, the cells of the others written anew;
// `kept` then holds the row's cells. `changed` lists the entries whose values may differ.
void appendChangedCells(CsvRowWriter& row, const std::vector<MetaDataEntry>& entries,
                        MetaDataExtractor::KeptCells& kept, const std::vector<uint32_t>& changed) {
    const std::size_t from = row.size();
    const std::string_view old = kept.text;
    std::vector<uint32_t>& ends = kept.ends;
    const std::size_t count = ends.size();
    std::size_t runCell = 0;  // the first cell not written yet
    std::size_t runByte = 0;  // where it starts among the kept cells (at its separator)
    bool rewritten = false;
    // Copies the kept cells [runCell, stop), which start at runByte and end at `stopByte`.
    auto copyRun = [&](std::size_t stop, std::size_t stopByte) {
        if (stop == runCell) return;
        const auto shift = static_cast<uint32_t>(row.size() - from - runByte);
        row.appendWritten(old.substr(runByte, stopByte - runByte), stop - runCell, ends.data() + runCell,
                          static_cast<uint32_t>(runByte));
        if (shift != 0)
            for (std::size_t k = runCell; k < stop; ++k) ends[k] += shift;
    };
    auto visit = [&](std::size_t p) {
        // Cells of the pending run still hold their kept ends.
        const std::size_t begin = p == runCell ? runByte : ends[p - 1];
        const std::size_t end = ends[p];
        if (keptCellHolds(old.data() + begin + 1, end - begin - 1, entries[p].value)) return;
        copyRun(p, begin);
        row.nextCell(entries[p].value);
        ends[p] = static_cast<uint32_t>(row.size() - from);
        runCell = p + 1;
        runByte = end;
        rewritten = true;
    };
    for (const uint32_t p : changed) visit(p);
    copyRun(count, old.size());
    if (rewritten) kept.text.assign(row.written(from));
    // Ends are kept in 32 bits.
    if (kept.text.size() > UINT32_MAX) kept.ends.clear();
}

}  // namespace

void MetaDataExtractor::appendCsvRowCells(int32_t index, const std::vector<MetaDataTheme>& themes,
                                          std::span<const ThemeCells> cells, bool sameLayout, CsvTable& table) {
    markWqnColumns(table);
    const uint32_t last = table.lastLayout();
    const uint32_t layout = sameLayout && last != CsvTable::kNoLayout ? last : rowLayout(table, themes, mShowQuickTimeKeys);
    const char separator = csvSeparator();
    CsvRowWriter row(table, separator, layout);
    char number[16];
    row.firstCell(indexCell(number, index));
    std::string debugCell;
    for (std::size_t t = 0; t < themes.size(); ++t) {
        const ThemeCells& theme = cells[t];
        const std::vector<MetaDataEntry>& entries = themes[t].entries;
        if (theme.kept == nullptr) {
            appendThemeCells(row, themes[t], debugCell);
            continue;
        }
        KeptCells& kept = *theme.kept;
        if (theme.reuse) {
            const bool endsKnown = kept.ends.size() == entries.size();
            row.appendWritten(kept.text, entries.size(), endsKnown ? kept.ends.data() : nullptr);
            continue;
        }
        // Debug cells are more than their values.
        if (theme.changed != nullptr && !mDebug && !entries.empty() &&
            (theme.changed->empty() || theme.changed->back() < entries.size()) &&
            findCellEnds(kept, entries.size(), separator)) {
            appendChangedCells(row, entries, kept, *theme.changed);
            continue;
        }
        const std::size_t from = row.size();
        appendThemeCells(row, themes[t], debugCell);
        kept.text.assign(row.written(from));
        kept.ends.clear();
    }
    row.finish(index, layout);
    countTableRow(table);
}

void MetaDataExtractor::writeCsv(const std::string& csvName, CsvTable& table, CrLfTextFile* reserved) {
    const char separator = csvSeparator();
    // Rows of other layouts grow by the cells their frames lacked.
    table.finishRows(separator, [this, &table](std::size_t row, std::size_t before, std::size_t after) {
        if (after <= before) return;
        countClipOutput(after - before);
        checkClipOutputs(table.rowFrameIndex(row));
    });
    const std::string headerLine = joinCells(table.names, separator);
    std::string keyLine;
    if (mShowQuickTimeKeys && table.keys.size() > 1) {
        log(1, "Displaying QuickTime keys ...\n");
        keyLine = joinCells(table.keys, separator);
    }
    countClipOutput(headerLine.size() + 2 + (keyLine.empty() ? 0 : keyLine.size() + 2));
    checkClipOutputs();
    for (std::size_t k = 0; k < table.rowCount(); ++k) frameIndexSignal(static_cast<int32_t>(k));
    clipRowsDoneSignal();

    CrLfTextFile own;
    CrLfTextFile& file = reserved != nullptr ? *reserved : own;
    if (reserved == nullptr && !mConsoleOutput) openClipOutput(file, csvName);
    const bool written = mWqnLagRealignment ? realignWqnColumns(file, headerLine, keyLine, table)
                                            : writeCsvFile(table, headerLine, keyLine, file, nullptr);
    if (mSingleClip && written) {
        const std::string fileName = mConsoleOutput ? csvName : file.path();
        const auto lines = static_cast<int32_t>(table.rowCount() + 1);
        const auto columns = static_cast<int32_t>(table.names.size());
        // A bounded clip's table is announced once the clip has ended and its files stay.
        if (mClip != nullptr) {
            mClip->table.emplace(fileName, lines, columns, separator);
        } else {
            csvWrittenSignal(fileName, lines, columns, separator);
        }
    }
}

std::size_t MetaDataExtractor::lagSampleRow(const CsvTable& table, std::optional<std::size_t> valueColumn,
                                            const std::vector<std::size_t>& marks) {
    const std::size_t middle = table.rowCount() / 2;
    if (!valueColumn) return middle;
    // The lag values of the rows read whole, each with its count and its first row.
    struct Vote {
        std::string_view value;
        std::size_t count;
        std::size_t row;
    };
    std::vector<Vote> votes;
    std::size_t voters = 0;
    for (std::size_t i = 0; i < table.rowCount(); ++i) {
        if (table.rowDamaged(i)) continue;
        // The cell after separator cv, to the next separator or the line's end.
        const std::size_t start = marks[i * WqnShift::kMarks + WqnShift::kLag];
        if (start == std::string_view::npos) continue;
        const std::string_view row = table.row(i);
        const std::size_t stop = std::min(marks[i * WqnShift::kMarks + WqnShift::kPastLag], row.size());
        const std::string_view cell = row.substr(start + 1, stop - start - 1);
        ++voters;
        auto vote = std::find_if(votes.begin(), votes.end(), [&](const Vote& v) { return v.value == cell; });
        if (vote == votes.end()) {
            votes.push_back({cell, 1, i});
        } else {
            ++vote->count;
        }
    }
    if (votes.empty()) return middle;
    const Vote& most = *std::max_element(votes.begin(), votes.end(),
                                         [](const Vote& a, const Vote& b) { return a.count < b.count; });
    if (most.count < voters) {
        log(3, std::to_string(voters - most.count) + " of " + std::to_string(voters) +
                   " frames disagree on the Wqn Lag Value; using the value of the most frames: " +
                   std::string(most.value) + "\n");
    }
    return most.row;
}

bool MetaDataExtractor::realignWqnColumns(CrLfTextFile& file, const std::string& headerLine,
                                          const std::string& keyLine, const CsvTable& table) {
    auto writeUnchanged = [&] { return writeCsvFile(table, headerLine, keyLine, file, nullptr); };
    if (mWqnFirstBorder.empty() || mWqnLastBorder.empty()) {
        log(1, "No WQN section given.\n");
        return writeUnchanged();
    }

    const char separator = csvSeparator();
    const std::vector<std::string_view> header = splitCsvLine(headerLine, separator);
    auto column = [&](const std::string& name) -> std::optional<std::size_t> {
        std::string cell;
        appendCsvCell(cell, name, separator);
        auto it = std::find(header.begin(), header.end(), cell);
        if (it == header.end()) return std::nullopt;
        return static_cast<std::size_t>(it - header.begin());
    };
    const std::optional<std::size_t> first = column(mWqnFirstBorder);
    const std::optional<std::size_t> last = column(mWqnLastBorder);
    if (!first || !last) {
        log(1, "Missing WQN section borders [" + mWqnFirstBorder + "],[" + mWqnLastBorder + "].\n");
        return writeUnchanged();
    }
    log(1, "WQN section range is: " + mWqnFirstBorder + " ... " + mWqnLastBorder + "\n");
    const std::optional<std::size_t> valueColumn = column("Wqn Lag Value");
    const std::optional<std::size_t> typeColumn = column("Wqn Lag Type");

    // Only a lag value can make a shift: the separators it needs are then found once per row.
    std::vector<std::size_t> marks;
    if (valueColumn) marks = WqnShift::markRows(table, separator, *first, *last, *valueColumn);
    uint32_t type = 0;
    uint32_t value = 0;
    if (table.rowCount() > 0) {
        const std::string_view sample = table.row(lagSampleRow(table, valueColumn, marks));
        std::string_view cell;
        if (typeColumn && cellAfterSeparator(sample, separator, *typeColumn, false, cell)) {
            if (parseUnsigned(cell, type)) {
                log(1, "Lag Type: " + std::to_string(type) + "\n");
            } else {
                type = 0;
                log(1, "Lag Type is not set.\n");
            }
        }
        if (!valueColumn || !cellAfterSeparator(sample, separator, *valueColumn, true, cell)) {
            log(1, "Could not retrieve Lag Value\n");
        } else if (!parseUnsigned(cell, value)) {
            value = 0;
            log(1, "Lag Value is not set.\n");
        } else {
            std::string text = "Lag Value: " + std::to_string(value) + "\n";
            if (value == 255) {
                text += "Lag Value is 255(0xFF). Setting 0 lag.\n";
                value = 0;
            }
            log(1, text);
        }
    }

    if (type == 0 || value == 0) return writeUnchanged();
    log(1, "Realigning WQN data ... \n");
    if (table.rowCount() < uint64_t{value} + 1) {
        log(1, "Not enough frames in sequence to apply lag " + std::to_string(value) +
                   " (skipped).\n");
        return writeUnchanged();
    }
    const WqnShift shift{*first, *last, *valueColumn, value, table.rowCount() - value, &marks};
    return writeCsvFile(table, headerLine, keyLine, file, &shift);
}

bool MetaDataExtractor::writeCsvFile(const CsvTable& table, const std::string& headerLine,
                                     const std::string& keyLine, CrLfTextFile& file,
                                     const WqnShift* shift) {
    std::string shifted;
    // Row i as written: moved rows report their progress as they are built.
    auto rowText = [&](std::size_t i) -> std::string_view {
        if (shift == nullptr || i >= shift->shiftedRows) return table.row(i);
        return shift->apply(table, i, shifted);
    };
    // A moved row is new text where it is longer than the row it replaces.
    auto reportShift = [&](std::size_t i, std::string_view text) {
        if (shift == nullptr || i >= shift->shiftedRows) return;
        if (text.size() > table.row(i).size()) {
            countClipOutput(text.size() - table.row(i).size());
            checkClipOutputs(table.rowFrameIndex(i));
        }
        frameIndexSignal(static_cast<int32_t>(i));
    };
    // Rows of the overplus frames only served the realignment.
    auto requested = [&](std::size_t i) { return table.rowFrameIndex(i) < mRequestedEnd; };

    if (mConsoleOutput) {
        const std::vector<std::string_view> header = consoleCells(headerLine);
        const std::vector<std::string_view> keys = consoleCells(keyLine);
        std::string firstRowText;
        if (table.rowCount() > 0) firstRowText.assign(rowText(0));
        const std::vector<std::string_view> firstRow = consoleCells(firstRowText);
        std::vector<std::size_t> widths(header.size());
        for (std::size_t j = 0; j < header.size(); ++j) {
            std::size_t width = header[j].size();
            if (!keyLine.empty() && j < keys.size()) width = std::max(width, keys[j].size());
            if (j < firstRow.size()) width = std::max(width, firstRow[j].size());
            widths[j] = width + 2;
        }
        std::cout << '\n';
        std::size_t head = 1 + printConsoleLine(header, widths);
        if (keys.empty()) {
            const std::size_t blank = widths.empty() ? 2 : widths[0];
            std::cout << std::string(blank, ' ') << '\n';
            head += blank + 1;
        } else {
            head += printConsoleLine(keys, widths);
        }
        // What is printed stays, should the clip be stopped while its rows go out.
        noteShownOutput(head);
        for (std::size_t i = 0; i < table.rowCount(); ++i) {
            const std::string_view text = rowText(i);
            reportShift(i, text);
            if (!requested(i)) continue;
            // The row counted when it was made; its padding is new.
            const std::size_t printed = printConsoleLine(consoleCells(text), widths);
            noteShownOutput(printed);
            if (printed > text.size() + 2) {
                countClipOutput(printed - text.size() - 2);
                checkClipOutputs(table.rowFrameIndex(i));
            }
        }
        std::cout.flush();
        return true;
    }

    {
        file.writeLine(headerLine);
        if (!keyLine.empty()) file.writeLine(keyLine);
        for (std::size_t i = 0; i < table.rowCount(); ++i) {
            const std::string_view text = rowText(i);
            reportShift(i, text);
            if (requested(i)) file.writeLine(text);
        }
    }
    if (!file.close()) {
        ++mOutputFailures;
        log(4, file.failureMessage());
        return false;
    }
    log(2, "Finished output (csv): " + file.path() + "\n");
    return true;
}
