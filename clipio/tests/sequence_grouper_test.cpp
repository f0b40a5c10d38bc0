/*
 * Checks SequenceGrouper, which files names under a key into groups whose members differ in a
 * single run of digits. matchDigitRun finds that one differing run in two names, and add files
 * each name. collect lists the groups in several modes: as bracketed names with a gap flag (mode
 * 1), as '#' patterns with their ranges (mode 0), or as the key with the name stripped of its
 * digit run (mode 2). collectOutputs turns the groups into sequence descriptions. The last test
 * compares the grouper against a slow reference that checks each new name against every group in
 * creation order.
 */
#include "clipio/sequence_grouper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

// Builds prefix + zero-padded number + postfix for each n from first to last, leaving out skip.
// With width 4, n = 7 gives 0007, and a number already wider than width is not cut.
std::vector<std::string> numbered(const std::string& prefix, int first, int last, int width, const std::string& postfix,
                                  int skip = -1) {
    std::vector<std::string> names;
    for (int n = first; n <= last; ++n) {
        if (n == skip) continue;
        std::string number = std::to_string(n);
        // The pad count is zero once the number is as wide as width. Without that choice, width -
        // size would wrap as a size_t.
        number.insert(0, number.size() < size_t(width) ? width - number.size() : 0, '0');
        names.push_back(prefix + number + postfix);
    }
    return names;
}

// The entries of both modes, one line each: "name gaps" for mode 1, then "| name" of mode 0.
std::string collected(const std::vector<std::string>& names, const std::string& key = "") {
    SequenceGrouper grouper;
    for (const std::string& name : names) grouper.add(key, name);
    std::vector<SequenceGrouper::Entry> brackets;
    std::vector<SequenceGrouper::Entry> ranges;
    grouper.collect(brackets, 1);
    grouper.collect(ranges, 0);
    std::string text;
    for (size_t i = 0; i < brackets.size(); ++i)
        text += brackets[i].name + (brackets[i].hasGaps ? " gaps" : "") + " | " + ranges[i].name + "\n";
    return text;
}

}  // namespace

TEST(SequenceGrouper, MatchesNamesDifferingInOneDigitRun) {
    struct Case {
        std::string a;
        std::string b;
        bool match;
        std::string runs;  // position,number,length of a; then of b
    };
    // A match needs equal text outside one digit run. a1b1 and a2b5 differ in two runs, so they
    // fail, while a.krf and a1.krf match with an empty run at position 1, read as number 0 with
    // length 0. Eleven nines read as 2147483647 with length 11. Identical names match without
    // writing the runs, while a and a1 do not match.
    const std::vector<Case> cases = {
        {"plate.0001.krf", "plate.0002.krf", true, "6,1,4 6,2,4"},
        {"a1b1.krf", "a1b5.krf", true, "3,1,1 3,5,1"},
        {"a1b1.krf", "a2b5.krf", false, ""},
        {"a.krf", "a1.krf", true, "1,0,0 1,1,1"},
        {"plate.9.krf", "plate.10.krf", true, "6,9,1 6,10,2"},
        {"x99999999999.krf", "x1.krf", true, "1,2147483647,11 1,1,1"},
        {"same.krf", "same.krf", true, "untouched"},
        {"a", "a1", false, ""},
        {"clip.krf", "clip.dpx", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        // The runs start at -1 so that the identical-name case can show that matchDigitRun left
        // them untouched.
        DigitRun a{-1, -1, -1};
        DigitRun b{-1, -1, -1};
        EXPECT_EQ(SequenceGrouper::matchDigitRun(c.a, c.b, a, b), c.match);
        // sameSequence is expected to agree with matchDigitRun on every case.
        EXPECT_EQ(SequenceGrouper::sameSequence(c.a, c.b), c.match);
        if (c.runs == "untouched") {
            EXPECT_EQ(a.position, -1);
        } else if (c.match) {
            auto text = [](const DigitRun& r) {
                return std::to_string(r.position) + "," + std::to_string(r.number) + "," + std::to_string(r.length);
            };
            EXPECT_EQ(text(a) + " " + text(b), c.runs);
        }
    }
}

TEST(SequenceGrouper, CollectsDisplayNames) {
    struct Case {
        std::string label;
        std::vector<std::string> names;
        std::string entries;
    };
    // Frame 100 is left out, so the group spans 1 to 250 with a hole. Mode 1 flags the hole, and
    // mode 0 writes the group as 0001-0099,0101-0250.
    std::vector<std::string> withGap = numbered("plate.", 1, 250, 4, ".krf", 100);
    // In mode 0, the '#' count follows the width of the run in the group's own name, so plate.9
    // and plate.10 give a single '#'. Names that differ from a1b1 in two different places give two
    // entries, one for each place, and each entry also holds a1b1's own number, as the ranges
    // 1-1,7-7 and 1-1,5-5 show. A repeated name adds nothing.
    const std::vector<Case> cases = {
        {"full", numbered("plate.", 1, 250, 4, ".krf"), "plate.[0001-0250].krf | plate.0001-0250####.krf\n"},
        {"gap", withGap, "plate.[0001-0250].krf gaps | plate.0001-0099,0101-0250####.krf\n"},
        {"single", {"plate.0001.krf"}, "plate.0001.krf | plate.0001.krf\n"},
        {"no digits", {"notes.txt", "clip.krf"}, "notes.txt | notes.txt\nclip.krf | clip.krf\n"},
        {"widening", {"plate.9.krf", "plate.10.krf"}, "plate.[9-10].krf | plate.9-10#.krf\n"},
        // The group's own name need not hold the lowest number.
        {"descending", {"plate.10.krf", "plate.9.krf"}, "plate.[9-10].krf | plate.9-10#.krf\n"},
        {"two positions",
         {"a1b1.krf", "a1b5.krf", "a7b1.krf"},
         "a[1-7]b1.krf gaps | a1-1,7-7#b1.krf\na1b[1-5].krf gaps | a1b1-1,5-5#.krf\n"},
        {"repeated name", {"p1.x", "p1.x", "p2.x"}, "p[1-2].x | p1-2#.x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(collected(c.names), c.entries);
    }
}

TEST(SequenceGrouper, KeysSeparateGroupsInCreationOrder) {
    SequenceGrouper grouper;
    // Adding p1 to p3 twice under /b files both rounds into the group made first. /a sorts before
    // /b even though it was added later, and other.x comes after p.x within /b.
    for (const char* key : {"/b", "/a", "/b"})
        for (const std::string& name : numbered("p", 1, 3, 1, ".x")) grouper.add(key, name);
    grouper.add("/b", "other.x");
    std::vector<SequenceGrouper::Entry> entries;
    grouper.collect(entries, 2);
    std::string text;
    for (const auto& e : entries) text += e.key + ":" + e.name + "\n";
    EXPECT_EQ(text, "/a:p.x\n/b:p.x\n/b:other.x\n");
}

// Frame 4 is skipped, so plate splits into two descriptions, 1-3 and 5-6. notes.txt gives no
// description, and f9 with f10 gives one with a single '#'. All descriptions report step 0.
TEST(SequenceGrouper, CollectsSequenceDescriptions) {
    SequenceGrouper grouper;
    for (const std::string& name : numbered("plate.", 1, 6, 4, ".krf", 4)) grouper.add("/shots", name);
    grouper.add("/shots", "notes.txt");
    grouper.add("/shots", "f10.x");
    grouper.add("/shots", "f9.x");
    std::vector<ImageBrowserOutput> outputs;
    grouper.collectOutputs(outputs);
    std::string text;
    for (const auto& o : outputs) text += o.pattern("#") + " step " + std::to_string(o.step()) + "\n";
    EXPECT_EQ(text,
              "/shots/plate.1-3####.krf step 0\n"
              "/shots/plate.5-6####.krf step 0\n"
              "/shots/f9-10#.x step 0\n");
    // frameName rebuilds a member path from the description, here frame 10 of f9-10#.
    EXPECT_EQ(outputs.back().sequenceName().frameName(10), "/shots/f10.x");
}

namespace {

// The grouping as a plain search: each name compared with every group of its key in
// creation order. The indexed grouper must give the same groups.
std::vector<SequenceGrouper::Entry> groupedByLinearSearch(const std::vector<std::pair<std::string, std::string>>& names,
                                                          int32_t mode) {
    struct Group {
        std::string key;
        std::string name;
        std::set<DigitRun> runs;
    };
    std::vector<Group> groups;
    for (const auto& [key, name] : names) {
        bool filed = false;
        for (Group& group : groups) {
            if (group.key != key) continue;
            // A name equal to a group's name is filed without adding runs, in the same way as the
            // "repeated name" case above.
            if (group.name == name) {
                filed = true;
                break;
            }
            DigitRun a;
            DigitRun b;
            // The first matching group in creation order takes the name. Both runs are kept: a is
            // the group name's own run, and b is the new name's run at the same position.
            if (SequenceGrouper::matchDigitRun(group.name, name, a, b)) {
                group.runs.insert(a);
                group.runs.insert(b);
                filed = true;
                break;
            }
        }
        if (!filed) groups.push_back({key, name, {}});
    }
    // Replayed through a grouper one group at a time (each group alone under its key gives
    // the same entries as in a shared grouper), in the grouper's key order.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.key < b.key; });
    std::vector<SequenceGrouper::Entry> entries;
    for (const Group& group : groups) {
        SequenceGrouper single;
        single.add(group.key, group.name);
        for (const DigitRun& run : group.runs) {
            // Each stored run becomes a member name again by replacing the digits at its position
            // with the number padded to its length. For plate.0001.krf and the run {6, 2, 4}, this
            // gives plate.0002.krf.
            std::string member = group.name;
            size_t end = static_cast<size_t>(run.position);
            while (end < member.size() && member[end] >= '0' && member[end] <= '9') ++end;
            std::string digits = std::to_string(run.number);
            if (digits.size() < size_t(run.length)) digits.insert(0, size_t(run.length) - digits.size(), '0');
            // Length 0 means there were no digits at that place in the name, so the number is
            // dropped rather than written.
            if (run.length == 0) digits.clear();
            member.replace(static_cast<size_t>(run.position), end - static_cast<size_t>(run.position), digits);
            single.add(group.key, member);
        }
        single.collect(entries, mode);
    }
    return entries;
}

}  // namespace

TEST(SequenceGrouper, IndexedGroupingEqualsLinearSearchOnRandomNames) {
    // A fixed seed makes every round repeatable, so the round number in a failure message can be
    // reproduced.
    std::mt19937 random(63);
    // A small alphabet of letters, digits, '.' and '_' makes names that often share text and
    // differ only in a run of digits.
    const std::string alphabet = "ab0123._";
    for (int round = 0; round < 300; ++round) {
        std::vector<std::pair<std::string, std::string>> names;
        // Every tenth round enough names for the index to grow several times.
        const int count = 1 + static_cast<int>(random() % (round % 10 == 0 ? 600 : 40));
        for (int i = 0; i < count; ++i) {
            std::string name;
            // Lengths from 0 to 6 include the empty name.
            const size_t length = random() % 7;
            for (size_t c = 0; c < length; ++c) name += alphabet[random() % alphabet.size()];
            // About one name in four goes under key "k", and the rest under the empty key, so both
            // keys hold groups.
            names.emplace_back(random() % 4 == 0 ? "k" : "", name);
        }
        SequenceGrouper grouper;
        for (const auto& [key, name] : names) grouper.add(key, name);
        for (const int32_t mode : {0, 1}) {
            std::vector<SequenceGrouper::Entry> got;
            grouper.collect(got, mode);
            const std::vector<SequenceGrouper::Entry> want = groupedByLinearSearch(names, mode);
            std::string a;
            std::string b;
            for (const auto& e : got) a += e.key + ":" + e.name + (e.hasGaps ? "*" : "") + "\n";
            for (const auto& e : want) b += e.key + ":" + e.name + (e.hasGaps ? "*" : "") + "\n";
            // ASSERT stops at the first round that differs, so one bad round does not flood the
            // output.
            ASSERT_EQ(a, b) << "round " << round;
        }
    }
}
