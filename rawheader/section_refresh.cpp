/*
 * Finds each built entry's field row once (plan), then compares the rows' bytes between two header
 * views on each frame and rewrites only the values that changed (apply). apply and entryOf both
 * walk entries_, which plan fills in entry order. After a failed plan or forget() it is empty, so
 * apply rewrites nothing.
 */
#include "rawheader/section_refresh.h"

#include "rawheader/section_common.h"

#include <cstring>

bool FieldEntryRefresh::plan(std::span<const FieldRow> rows, std::span<const FieldAlsoReads> alsoReads,
                             const std::vector<MetaDataEntry>& entries) {
    // A failed search below leaves planned_ false and entries_ empty.
    forget();
    // The entries come in row order with some rows left out: the search goes on from the row
    // after the last one found.
    std::size_t next = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t r = next;
        while (r < rows.size() && rows[r].name != entries[i].name) ++r;
        if (r == rows.size()) {
            entries_.clear();
            return false;
        }
        const FieldRow& row = rows[r];
        // always starts true for a section formatter, so any change forces a rewrite unless
        // alsoReads names the row's offset; if several do, the last one wins.
        Planned planned{i, &row, 0, 0, row.fromSection != nullptr};
        if (row.fromSection != nullptr) {
            for (const FieldAlsoReads& reads : alsoReads) {
                if (reads.rowOffset != row.offset) continue;
                planned.alsoOffset = reads.offset;
                planned.alsoWidth = reads.width;
                planned.always = false;
            }
        }
        entries_.push_back(planned);
        next = r + 1;
    }
    planned_ = true;
    return true;
}

void FieldEntryRefresh::apply(const KelmrawFields& before, const KelmrawFields& after,
                              std::vector<MetaDataEntry>& entries) {
    rewritten_.clear();
    auto differs = [&](std::size_t offset, std::size_t width) {
        return width != 0 && std::memcmp(before.raw(offset, width).data(), after.raw(offset, width).data(), width) != 0;
    };
    for (const Planned& planned : entries_) {
        const FieldRow& row = *planned.row;
        // A plain row is judged on its own bytes only, because alsoWidth 0 never differs.
        if (!planned.always && !differs(row.offset, row.width) && !differs(planned.alsoOffset, planned.alsoWidth))
            continue;
        entries[planned.entry].value =
            row.fromSection ? row.fromSection(after, false) : row.format(after.raw(row.offset, row.width).data());
        // Pushed in planned order, which follows entry order, so rewritten_ ascends.
        rewritten_.push_back(static_cast<uint32_t>(planned.entry));
    }
}

MetaDataEntry* FieldEntryRefresh::entryOf(const FieldRow& row, std::vector<MetaDataEntry>& entries) const {
    // Rows are matched by address, so row must come from the table that was planned.
    for (const Planned& planned : entries_)
        if (planned.row == &row) return &entries[planned.entry];
    return nullptr;
}
