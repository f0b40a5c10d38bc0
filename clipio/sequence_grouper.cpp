/*
 * Groups names that differ inside one digit run, then writes the groups out as display entries or
 * as sequence descriptions. add hashes the key, the text before and the text after each run place
 * of a name, and probes an index filled by earlier groups' places. Candidates are checked by
 * comparing the texts, and the lowest passing serial wins; otherwise a new group is made and its
 * places are filed. Each group keeps a set of runs ordered by position, number and length. collect
 * and collectOutputs walk that set to cut stretches of consecutive numbers per position.
 */
#include "clipio/sequence_grouper.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "clipio/digit_text.h"

namespace {

// Index just past the digits that start at position; position itself when no digit stands there,
// end of name included.
size_t digitsFrom(const std::string& name, size_t position) {
    size_t end = position;
    while (end < name.size() && isDecimalDigit(name[end])) ++end;
    return end;
}

// Example: in plate.0042.dpx with begin 6 and end 10, the run starts at 6 and is 4 characters
// long.
DigitRun readRun(const std::string& name, size_t begin, size_t end) {
    return {static_cast<int32_t>(begin), readDigitRun(std::string_view(name).substr(begin, end - begin)),
            static_cast<int32_t>(end - begin)};
}

std::string padded(int32_t number, int32_t width) { return zeroPadded(number, static_cast<size_t>(width)); }

// The group's name with its own digit run at the position replaced by the text. The group's
// name need not hold the lowest run of the position, so its own run's length is used.
std::string replaceRunAt(const std::string& name, int32_t position, const std::string& text) {
    const size_t begin = static_cast<size_t>(position);
    // The suffix starts after the group name's own digits at that position, so the range text
    // replaces them whatever their length.
    return name.substr(0, begin) + text + name.substr(digitsFrom(name, begin));
}

using Range = std::pair<int32_t, int32_t>;

// Mode 0 lists every range padded to the head's length, then that many '#'. Mode 1 brackets from
// the head's number to the end of the highest range. Other modes give an empty text. Example for
// mode 0: length 4 with ranges (1,99) and (101,250) gives 0001-0099,0101-0250####.
std::string rangeText(const DigitRun& head, const std::set<Range>& ranges, int32_t mode) {
    std::string text;
    if (mode == 0) {
        for (const Range& range : ranges) {
            if (!text.empty()) text += ",";
            text += padded(range.first, head.length) + "-" + padded(range.second, head.length);
        }
        text += std::string(static_cast<size_t>(head.length), '#');
    } else if (mode == 1) {
        text += '[';
        text += padded(head.number, head.length);
        text += '-';
        // The set orders ranges by start, and ranges built from sorted runs do not overlap, so the
        // last range ends highest.
        text += padded(ranges.rbegin()->second, head.length);
        text += ']';
    }
    return text;
}

}  // namespace

// Finds the first differing character and backs up to the start of its digit run. Both names must
// then agree from the end of each one's digits onward.
bool SequenceGrouper::matchDigitRun(const std::string& a, const std::string& b, DigitRun& runA, DigitRun& runB) {
    const size_t common = std::min(a.size(), b.size());
    size_t differ = 0;
    while (differ < common && a[differ] == b[differ]) ++differ;
    // One name is a leading part of the other: only equal names match, and the records stay
    // untouched.
    if (differ == common) return a.size() == b.size();

    size_t start = differ;
    while (start > 0 && isDecimalDigit(a[start - 1])) --start;
    const size_t endA = digitsFrom(a, start);
    const size_t endB = digitsFrom(b, start);
    // A run may be empty in one name: abc and ab1c differ at 2, and both continue with c after
    // their digits, so they match.
    if (a.compare(endA, std::string::npos, b, endB, std::string::npos) != 0) return false;
    runA = readRun(a, start, endA);
    runB = readRun(b, start, endB);
    return true;
}

bool SequenceGrouper::sameSequence(const std::string& a, const std::string& b) {
    DigitRun runA;
    DigitRun runB;
    return matchDigitRun(a, b, runA, runB);
}

namespace {

constexpr uint64_t kHashFactor = 0x100000001B3ull;

// Hashes of every prefix of a text: prefix[i] covers text[0, i).
void prefixHashes(const std::string& text, std::vector<uint64_t>& out) {
    out.resize(text.size() + 1);
    uint64_t h = 0xCBF29CE484222325ull;
    // The seed is the hash of the empty prefix, so a run at the start of a name still has a prefix
    // hash.
    out[0] = h;
    for (size_t i = 0; i < text.size(); ++i) {
        h = (h ^ static_cast<unsigned char>(text[i])) * kHashFactor;
        out[i + 1] = h;
    }
}

// Hashes of every suffix: suffix[i] covers text[i, size).
void suffixHashes(const std::string& text, std::vector<uint64_t>& out) {
    out.resize(text.size() + 1);
    uint64_t h = 0x84222325CBF29CE4ull;
    out[text.size()] = h;
    // Counts i down from size-1 to 0 without the unsigned index wrapping into the loop body.
    for (size_t i = text.size(); i-- > 0;) {
        h = (h ^ static_cast<unsigned char>(text[i])) * kHashFactor;
        out[i] = h;
    }
}

// Chains the key hash, prefix hash, run start, suffix hash and suffix length into one place hash.
uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

// Spreads every bit of h over the low bits that pick a cell of the index.
uint64_t avalanche(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// Calls visit(begin, end) for every place a digit run may vary: each start that is the
// beginning of the name or follows a non-digit, with the maximal (possibly empty) run of
// digits from there.
template <typename Visit>
void forEachRunPlace(const std::string& name, Visit&& visit) {
    // begin reaches name.size(), so the end is a place too. Example: a12b has places 0, 1 (run 1
    // to 3) and 4; begins 2 and 3 follow digits and are skipped.
    for (size_t begin = 0; begin <= name.size(); ++begin) {
        if (begin > 0 && isDecimalDigit(name[begin - 1])) continue;
        visit(begin, digitsFrom(name, begin));
    }
}

uint64_t keyHash(const std::string& key) {
    uint64_t h = 0x27D4EB2F165667C5ull;
    for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * kHashFactor;
    // Folding in the length as well as the bytes lets groups of different keys be filed apart; the
    // texts still compare the keys.
    return mix(h, key.size());
}

}  // namespace

void SequenceGrouper::add(const std::string& key, const std::string& name) {
    // These buffers keep their storage between calls on one thread, so they are not reallocated
    // for each name.
    thread_local std::vector<uint64_t> prefix;
    thread_local std::vector<uint64_t> suffix;
    prefixHashes(name, prefix);
    suffixHashes(name, suffix);
    const uint64_t keyed = keyHash(key);
    auto placeHash = [&](size_t begin, size_t end) {
        // The digits of the run are left out of the hash, so every member of a sequence hashes
        // equally at its varying place.
        return avalanche(mix(mix(mix(mix(keyed, prefix[begin]), begin), suffix[end]), name.size() - end));
    };

    // The earliest group whose name shares the text around one digit run with this name:
    // that is the first group the name matches, or the group of the same name. The index
    // only proposes groups; the texts decide.
    constexpr size_t kNone = SIZE_MAX;
    size_t best = kNone;
    // The index is empty until the first group is filed; probing it then would use a mask of 0
    // minus 1.
    if (!mIndex.empty()) {
        const size_t mask = mIndex.size() - 1;
        forEachRunPlace(name, [&](size_t begin, size_t end) {
            const uint64_t hash = placeHash(begin, end);
            // The filter turns away most places without probing the index.
            if (!mayHold(hash)) return;
            // Probes linearly to an empty cell. The index is never more than half full, so an
            // empty cell always turns up.
            for (size_t cell = hash & mask; mIndex[cell] != 0; cell = (cell + 1) & mask) {
                // A cell whose high half differs from the hash's belongs to another place.
                if ((mIndex[cell] ^ hash) >> 32 != 0) continue;
                const size_t serial = (mIndex[cell] & 0xFFFFFFFFull) - 1;
                // Only a group created earlier than the best so far can win, so its texts are not
                // compared otherwise.
                if (serial >= best) continue;
                const auto& [otherKey, otherGroup] = *mGroupsBySerial[serial];
                const std::string& other = otherGroup.name;
                // The other name needs a run place at the same start: not past its end and not
                // inside a digit run.
                if (begin > other.size() || (begin > 0 && isDecimalDigit(other[begin - 1]))) continue;
                const size_t otherEnd = digitsFrom(other, begin);
                // Equal suffix lengths and equal keys are cheap checks made before comparing
                // texts.
                if (other.size() - otherEnd != name.size() - end || otherKey != key) continue;
                if (other.compare(0, begin, name, 0, begin) != 0) continue;
                if (other.compare(otherEnd, std::string::npos, name, end, std::string::npos) != 0) continue;
                // At the very end of the names, a name that merely extends the other is no
                // match ("a" and "a1").
                if (end == name.size() && other != name && (other.compare(0, name.size(), name) == 0 ||
                                                            name.compare(0, other.size(), other) == 0))
                    continue;
                // Hash collisions cannot pass the text comparisons, so best is the earliest group
                // that truly matches at some place.
                best = serial;
            }
        });
    }
    if (best != kNone) {
        Group& group = mGroupsBySerial[best]->second;
        // A name already filed as a group's own name adds nothing.
        if (group.name == name) return;
        DigitRun runGroup;
        DigitRun runName;
        // Both records go into the set, which keeps a single copy of the group's own run however
        // many names join.
        if (matchDigitRun(group.name, name, runGroup, runName)) {
            group.runs.insert(runGroup);
            group.runs.insert(runName);
        }
        return;
    }

    const size_t serial = mGroupsBySerial.size();
    // A multimap puts an equal key after the existing ones and never invalidates iterators on
    // insert, so the serial list can hold them.
    mGroupsBySerial.push_back(mGroups.emplace(key, Group{name, {}}));
    // Every run place is filed, so a later name finds this group through whichever run varies.
    forEachRunPlace(name, [&](size_t begin, size_t end) { fileSlot(Slot{placeHash(begin, end), serial}); });
}

bool SequenceGrouper::mayHold(uint64_t hash) const {
    // The index size is a power of two, so the filter's bit count is too, and the mask picks one
    // of its bits.
    const size_t bit = (hash >> 32) & (mFilter.size() * 64 - 1);
    return (mFilter[bit / 64] >> (bit % 64) & 1) != 0;
}

void SequenceGrouper::place(const Slot& slot) {
    const size_t bit = (slot.hash >> 32) & (mFilter.size() * 64 - 1);
    mFilter[bit / 64] |= uint64_t{1} << (bit % 64);
    const size_t mask = mIndex.size() - 1;
    size_t cell = slot.hash & mask;
    while (mIndex[cell] != 0) cell = (cell + 1) & mask;
    // Keeps the hash's high half with serial + 1, so 0 stays the empty mark.
    mIndex[cell] = (slot.hash & 0xFFFFFFFF00000000ull) | (slot.serial + 1);
}

void SequenceGrouper::fileSlot(const Slot& slot) {
    // Grows before a slot would make the index more than half full. Example: at 64 cells the 32nd
    // slot fits, because (31 + 1) * 2 is 64. The 33rd slot gives 66 and doubles the index to 128.
    // Cell places depend on the mask, so every filed slot is placed again.
    if ((mSlots.size() + 1) * 2 > mIndex.size()) {
        mIndex.assign(std::max<size_t>(64, mIndex.size() * 2), 0);
        // Eight filter bits per cell: 64 cells give 8 words.
        mFilter.assign(mIndex.size() / 8, 0);
        for (const Slot& filed : mSlots) place(filed);
    }
    mSlots.push_back(slot);
    place(slot);
}

void SequenceGrouper::collect(std::vector<Entry>& entries, int32_t mode) const {
    for (const auto& [key, group] : mGroups) {
        // A group no other name joined has no runs and is listed under its own name.
        if (group.runs.empty()) {
            entries.push_back({key, group.name, false});
            continue;
        }
        // Each digit position lists its own ranges.
        auto emit = [&, &key = key, &group = group](const DigitRun& head, const std::set<Range>& ranges) {
            // hasGaps is set when this position holds more than one range.
            entries.push_back({key, replaceRunAt(group.name, head.position, rangeText(head, ranges, mode)),
                               ranges.size() > 1});
        };
        const DigitRun* head = nullptr;
        const DigitRun* previous = nullptr;
        std::set<Range> ranges;
        Range current;
        // Runs come by position, then number. A new position emits the previous position's entry,
        // and a number not one above the previous one starts a new range. Example: 1, 2, 3, 7 give
        // (1,3) and (7,7).
        for (const DigitRun& run : group.runs) {
            if (!head) {
                head = &run;
                current = {run.number, run.number};
            } else if (run.position != head->position) {
                ranges.insert(current);
                emit(*head, ranges);
                ranges.clear();
                head = &run;
                current = {run.number, run.number};
            } else if (int64_t{run.number} != int64_t{previous->number} + 1) {
                ranges.insert(current);
                current = {run.number, run.number};
            }
            // For a fresh range this restates its start; otherwise it extends the range to this
            // run.
            current.second = run.number;
            previous = &run;
        }
        ranges.insert(current);
        emit(*head, ranges);
    }
}

void SequenceGrouper::collectOutputs(std::vector<ImageBrowserOutput>& outputs) const {
    for (const auto& [key, group] : mGroups) {
        auto emit = [&, &key = key, &group = group](const DigitRun& first, const DigitRun& last) {
            const size_t begin = static_cast<size_t>(first.position);
            const std::string prefix = group.name.substr(0, begin);
            const std::string postfix = group.name.substr(digitsFrom(group.name, begin));
            ImageBrowserOutput output;
            // The width is the first run's length. Example: an unpadded stretch 9, 10 takes width
            // 1.
            output.setSequenceName(SequenceName(key.c_str(), prefix.c_str(), first.length, postfix.c_str()));
            output.setFirstFrame(first.number);
            output.setLastFrame(last.number);
            outputs.push_back(output);
        };
        const DigitRun* first = nullptr;
        const DigitRun* previous = nullptr;
        for (const DigitRun& run : group.runs) {
            // A change of position or a jump in number closes the open stretch.
            if (first && (run.position != first->position || int64_t{run.number} != int64_t{previous->number} + 1)) {
                emit(*first, *previous);
                first = nullptr;
            }
            if (!first) first = &run;
            previous = &run;
        }
        // A group without runs never opens a stretch, so a name no other name joined gives no
        // description.
        if (first) emit(*first, *previous);
    }
}
