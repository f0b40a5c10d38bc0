/*
 * Checks that Gui::Resource finds an entry only by the exact, case-sensitive name it was added
 * under. It also checks that a test window forwards its lookups to whatever registry it points at.
 * TwoEntries registers two entries over the same three bytes and records the parent its load
 * receives.
 */
#include "gui/core/resource.h"

#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

namespace {

const unsigned char kBytes[] = {1, 2, 3};

class TwoEntries : public Gui::Resource {
public:
    TwoEntries() {
        addEntry({"ButtonImage", "Gui::Png", "", "GuiLib/src/GuiPng", kBytes, 3});
        // Passes only 2 of kBytes' 3 bytes, so the size check below shows that the entry keeps the
        // size it was given, not the array's length.
        addEntry({"Font10", "Gui::Font", "10", "GuiLib/src/Font", kBytes, 2});
    }
    void load(Gui::Object* parent) override { loadedInto = parent; }
    Gui::Object* loadedInto = nullptr;
};

TEST(ResourceTest, LookupIsExactAndCaseSensitive) {
    TwoEntries registry;
    struct Case {
        const char* name;
        bool found;
    };
    // A trailing blank and the empty name also miss: only the whole name, with the same case,
    // matches.
    const Case cases[] = {{"ButtonImage", true},   {"buttonimage", false}, {"BUTTONIMAGE", false},
                          {"ButtonImage ", false}, {"Font10", true},       {"", false},
                          {"Unknown", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gui::ResourceEntry* entry = registry.resource(c.name);
        EXPECT_EQ(entry != nullptr, c.found);
        if (entry != nullptr) {
            EXPECT_EQ(entry->name, c.name);
        }
    }
    Gui::ResourceEntry* font = registry.resource("Font10");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->type, "Gui::Font");
    EXPECT_EQ(font->parameter, "10");
    EXPECT_EQ(font->data, kBytes);
    EXPECT_EQ(font->size, 2);

    // A plain Resource has no entries, so every lookup misses, and its load is called here with a
    // null parent.
    Gui::Resource empty;
    EXPECT_EQ(empty.resource("ButtonImage"), nullptr);
    empty.load(nullptr);
}

TEST(ResourceTest, TheWindowLooksUpItsRegistry) {
    fixtures::TestWindow window(nullptr);
    // Until a registry is assigned, the window finds nothing.
    EXPECT_EQ(window.resource("ButtonImage"), nullptr);
    TwoEntries registry;
    window.registry = &registry;
    EXPECT_NE(window.resource("ButtonImage"), nullptr);
    EXPECT_EQ(window.resource("buttonImage"), nullptr);
}

}  // namespace
