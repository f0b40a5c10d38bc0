#include "clipio/sequence_grouper.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "clipio/digit_text.h"

namespace {

size_t digitsFrom(const std::string& name, size_t position) {
    size_t end = position;
    while (end < name.size() && isDecimalDigit(name[end])) ++end;
    return end;
}

DigitRun readRun(const std::string& name, size_t begin, size_t end) {
    return {static_cast<int32_t>(begin), readDigitRun(std::string_view(name).substr(begin, end - begin)),
            static_cast<int32_t>(end - begin)};
}

std::string padded(int32_t number, int32_t width) { return zeroPadded(number, static_cast<size_t>(width)); }

// The group's name with its own digit run at the position replaced by the text. The group's
// name need not hold the lowest run of the position, so its own run's length is used.
std::string replaceRunAt(const std::string& name, int32_t position, const std::string& text) {
    const size_t begin = static_cast<size_t>(position);
    return name.substr(0, begin) + text + name.substr(digitsFrom(name, begin));
}

using Range = std::pair<int32_t, int32_t>;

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
        text += padded(ranges.rbegin()->second, head.length);
        text += ']';
    }
    return text;
}

}  // namespace

bool SequenceGrouper::matchDigitRun(const std::string& a, const std::string& b, DigitRun& runA, DigitRun& runB) {
    const size_t common = std::min(a.size(), b.size());
    size_t differ = 0;
    while (differ < common && a[differ] == b[differ]) ++differ;
    if (differ == common) return a.size() == b.size();

    size_t start = differ;
    while (start > 0 && isDecimalDigit(a[start - 1])) --start;
    const size_t endA = digitsFrom(a, start);
    const size_t endB = digitsFrom(b, start);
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
    for (size_t i = text.size(); i-- > 0;) {
        h = (h ^ static_cast<unsigned char>(text[i])) * kHashFactor;
        out[i] = h;
    }
}

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

// Calls visit(begin, end) for every place a digit run may vary: each start that is the
// beginning of the name or follows a non-digit, with the maximal (possibly empty) run of
// digits from there.
template <typename Visit>
void forEachRunPlace(const std::string& name, Visit&& visit) {
    for (size_t begin = 0; begin <= name.size(); ++begin) {
        if (begin > 0 && isDecimalDigit(name[begin - 1])) continue;
        visit(begin, digitsFrom(name, begin));
    }
}

uint64_t keyHash(const std::string& key) {
    uint64_t h = 0x27D4EB2F165667C5ull;
    for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * kHashFactor;
    return mix(h, key.size());
}

}  // namespace

void SequenceGrouper::add(const std::string& key, const std::string& name) {
    thread_local std::vector<uint64_t> prefix;
    thread_local std::vector<uint64_t> suffix;
    prefixHashes(name, prefix);
    suffixHashes(name, suffix);
    const uint64_t keyed = keyHash(key);
    auto placeHash = [&](size_t begin, size_t end) {
        return mix(mix(mix(mix(keyed, prefix[begin]), begin), suffix[end]), name.size() - end);
    };

    // The earliest group whose name shares the text around one digit run with this name:
    // that is the first group the name matches, or the group of the same name.
    const Slot* best = nullptr;
    forEachRunPlace(name, [&](size_t begin, size_t end) {
        const auto [first, last] = mIndex.equal_range(placeHash(begin, end));
        for (auto it = first; it != last; ++it) {
            const Slot& slot = it->second;
            if (best && slot.serial >= best->serial) continue;
            const std::string& other = slot.group->name;
            if (slot.runBegin != begin || *slot.key != key) continue;
            if (other.size() - slot.runEnd != name.size() - end) continue;
            if (other.compare(0, begin, name, 0, begin) != 0) continue;
            if (other.compare(slot.runEnd, std::string::npos, name, end, std::string::npos) != 0) continue;
            // At the very end of the names, a name that merely extends the other is no match
            // ("a" and "a1").
            if (end == name.size() && other != name && (other.compare(0, name.size(), name) == 0 ||
                                                        name.compare(0, other.size(), other) == 0))
                continue;
            best = &slot;
        }
    });
    if (best) {
        Group& group = *best->group;
        // A name already filed as a group's own name adds nothing.
        if (group.name == name) return;
        DigitRun runGroup;
        DigitRun runName;
        if (matchDigitRun(group.name, name, runGroup, runName)) {
            group.runs.insert(runGroup);
            group.runs.insert(runName);
        }
        return;
    }

    const auto created = mGroups.emplace(key, Group{name, {}});
    const size_t serial = mSerial++;
    forEachRunPlace(name, [&](size_t begin, size_t end) {
        mIndex.emplace(placeHash(begin, end), Slot{&created->second, &created->first, serial, begin, end});
    });
}

void SequenceGrouper::collect(std::vector<Entry>& entries, int32_t mode) const {
    for (const auto& [key, group] : mGroups) {
        if (group.runs.empty()) {
            entries.push_back({key, group.name, false});
            continue;
        }
        // Each digit position lists its own ranges.
        auto emit = [&, &key = key, &group = group](const DigitRun& head, const std::set<Range>& ranges) {
            entries.push_back({key, replaceRunAt(group.name, head.position, rangeText(head, ranges, mode)),
                               ranges.size() > 1});
        };
        const DigitRun* head = nullptr;
        const DigitRun* previous = nullptr;
        std::set<Range> ranges;
        Range current;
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
            output.setSequenceName(SequenceName(key.c_str(), prefix.c_str(), first.length, postfix.c_str()));
            output.setFirstFrame(first.number);
            output.setLastFrame(last.number);
            outputs.push_back(output);
        };
        const DigitRun* first = nullptr;
        const DigitRun* previous = nullptr;
        for (const DigitRun& run : group.runs) {
            if (first && (run.position != first->position || int64_t{run.number} != int64_t{previous->number} + 1)) {
                emit(*first, *previous);
                first = nullptr;
            }
            if (!first) first = &run;
            previous = &run;
        }
        if (first) emit(*first, *previous);
    }
}
