#include "clipio/sequence_grouper.h"

#include <algorithm>
#include <climits>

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

void SequenceGrouper::add(const std::string& key, const std::string& name) {
    const auto [begin, end] = mGroups.equal_range(key);
    for (auto it = begin; it != end; ++it) {
        Group& group = it->second;
        // A name already filed as a group's own name adds nothing.
        if (group.name == name) return;
        DigitRun runGroup;
        DigitRun runName;
        if (matchDigitRun(group.name, name, runGroup, runName)) {
            group.runs.insert(runGroup);
            group.runs.insert(runName);
            return;
        }
    }
    mGroups.emplace(key, Group{name, {}});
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
