// SequenceGrouper: groups the file names of one folder into frame sequences for display.
//
// Two names belong to one sequence when they differ only inside one digit run, wherever it
// stands, with identical text before and after it. Gaps in the numbering stay in the group
// and are reported as several ranges; number widths may vary. Each group is filed under a
// key; groups of one key keep their creation order. Names are compared exactly.
//
// A name finds its group through an index of the text around each digit run of the groups'
// names (an empty run included: "abc" groups with "ab1c"), so adding is independent of the
// number of groups; the result is the same as comparing the name with every group in turn.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "clipio/image_browser_output.h"

// One digit run of a name: where it starts, its value (saturating at the largest int32) and
// its length in characters.
struct DigitRun {
    int32_t position = 0;
    int32_t number = 0;
    int32_t length = 0;

    friend bool operator<(const DigitRun& a, const DigitRun& b) {
        return std::tie(a.position, a.number, a.length) < std::tie(b.position, b.number, b.length);
    }
};

class SequenceGrouper {
public:
    struct Group {
        std::string name;         // the name that created the group
        std::set<DigitRun> runs;  // the runs by which the names of the group differ
    };
    struct Entry {
        std::string key;
        std::string name;  // display name, the varying number written as a range
        bool hasGaps = false;
    };

    SequenceGrouper() = default;
    SequenceGrouper(const SequenceGrouper&) = delete;
    SequenceGrouper& operator=(const SequenceGrouper&) = delete;

    // Files the name into the first group of the key it matches, or into a new group.
    void add(const std::string& key, const std::string& name);

    // Appends one entry per ungrouped name and per digit position of each group. Mode 0
    // writes the ranges and placeholders (plate.0001-0099,0101-0250####.krf), mode 1 the
    // whole span in brackets (plate.[0001-0250].krf), any other mode drops the number.
    void collect(std::vector<Entry>& entries, int32_t mode) const;

    // Appends one sequence description per stretch of consecutive numbers of each group,
    // with the key as directory; its step stays 0.
    void collectOutputs(std::vector<ImageBrowserOutput>& outputs) const;

    // True when the two names differ only inside one digit run.
    static bool sameSequence(const std::string& a, const std::string& b);
    // The same, filling the run records of both names when they differ; identical names
    // match and leave the records as they were.
    static bool matchDigitRun(const std::string& a, const std::string& b, DigitRun& runA, DigitRun& runB);

private:
    // A group filed under the text around one digit run of its name: the hash of (key, text
    // before the run, text after it) and the group's place in creation order.
    struct Slot {
        uint64_t hash = 0;
        size_t serial = 0;
    };

    void fileSlot(const Slot& slot);
    void place(const Slot& slot);
    // False when no slot has the hash; true when one may.
    bool mayHold(uint64_t hash) const;

    std::multimap<std::string, Group> mGroups;
    // The groups in creation order.
    std::vector<std::multimap<std::string, Group>::iterator> mGroupsBySerial;
    std::vector<Slot> mSlots;
    // Open addressing over mSlots, probed linearly from the hash's low bits: each cell holds
    // the hash's high half and the group's serial + 1 (0: empty; a folder never holds 2^32
    // groups). At most half full, so a name whose surroundings no group shares costs a probe
    // or two.
    std::vector<uint64_t> mIndex;
    // Eight bits per index cell, set by the hashes filed (their high half picks the bit): most
    // places of a name have no slot, and this small filter mostly says so without a trip to
    // memory.
    std::vector<uint64_t> mFilter;
};
