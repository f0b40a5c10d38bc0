#include "clipio/natural_order.h"

#include <gtest/gtest.h>

TEST(NaturalOrder, ComparesRunByRun) {
    // Each pair in ascending order, or equivalent when marked so.
    struct Case {
        std::string a;
        std::string b;
        bool equivalent;
    };
    const std::vector<Case> cases = {
        {"f9.krf", "f10.krf", false},
        {"f01.krf", "f1.krf", true},
        {"f.krf", "f.krf", true},
        {"a1", "a.x", false},              // run "a" is a leading part of "a.x"
        {"A.krf", "a.krf", false},         // bytes, case-sensitive
        {"x.krf", "x\xe9.krf", false},     // unsigned bytes
        {"a", "a1", false},                // fewer runs first when the rest is equal
        {"p1", "p1a", false},
        {"x99999999999", "x123456789012", false},  // digit runs of any length by value
        {"x0123456789013", "x123456789013", true},
        {"x9999999999", "x10000000000", false},
        {"s2_f10", "s10_f1", false},
        {"a1", std::string("a\0", 2), false},  // zero bytes are text, not ends of runs
        {std::string("a\0", 2), std::string("a\x01", 2), false},
        {"a", std::string("a\0b", 3), false},
        {"a0", "a.", false},  // the run "a" is a leading part of "a."
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(naturalLess(c.a, c.b), !c.equivalent);
        EXPECT_FALSE(naturalLess(c.b, c.a));
    }
}

TEST(NaturalOrder, SortKeepsTheFirstOfEquivalentNames) {
    EXPECT_EQ(naturalSortUnique({"f10", "f1", "f01", "f2", "f001", "f", "g"}),
              (std::vector<std::string>{"f", "f1", "f2", "f10", "g"}));
    EXPECT_EQ(naturalSortUnique({"f01", "f1"}), (std::vector<std::string>{"f01"}));
    EXPECT_EQ(naturalSortUnique({}), (std::vector<std::string>{}));
}
