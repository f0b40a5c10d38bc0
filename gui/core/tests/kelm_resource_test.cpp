// The built-in registry before loading: every row registered under its name, looked up
// through the registry, and nothing made until load.
#include "gui/core/kelm_resource.h"

#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KelmResourceTest, RegistersEveryBuiltInRow) {
    Gui::KelmResource registry;
    size_t images = 0;
    size_t fonts = 0;
    // Each built-in row must be found under its own name with every field equal to the row's.
    for (size_t i = 0; i < Gui::builtInResourceCount; ++i) {
        const Gui::BuiltInResource& row = Gui::builtInResources[i];
        SCOPED_TRACE(row.name);
        const Gui::ResourceEntry* entry = registry.resource(row.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->name, row.name);
        EXPECT_EQ(entry->type, row.type);
        EXPECT_EQ(entry->parameter, row.parameter);
        EXPECT_EQ(entry->sourceHeader, row.sourceHeader);
        EXPECT_EQ(entry->data, row.data);
        EXPECT_EQ(entry->size, row.size);
        // Adding a bool counts one per match, so the totals below fix how many rows are images and
        // how many are fonts.
        images += entry->type == "Gui::Png";
        fonts += entry->type == "Gui::Font";
        // Both return null for every known name, since the registry makes no image or font before
        // load.
        EXPECT_EQ(registry.image(row.name), nullptr);
        EXPECT_EQ(registry.font(row.name), nullptr);
    }
    EXPECT_EQ(images, 237u);
    EXPECT_EQ(fonts, 9u);

    const Gui::ResourceEntry* button = registry.resource("ButtonImage");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->type, "Gui::Png");
    EXPECT_EQ(button->parameter, "");
    EXPECT_GT(button->size, 0);
    const Gui::ResourceEntry* font = registry.resource("Font12");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->type, "Gui::Font");
    EXPECT_EQ(font->parameter, "12");
    // Lookup is exact: a lowercased name, the empty name and an unlisted font size all miss.
    for (const char* unknown : {"buttonimage", "", "Font13"}) {
        EXPECT_EQ(registry.resource(unknown), nullptr) << unknown;
        EXPECT_EQ(registry.image(unknown), nullptr) << unknown;
    }
}

TEST(KelmResourceTest, TheWindowFindsEntriesThroughItsRegistry) {
    fixtures::TestWindow window(nullptr);
    // With no registry attached, the window finds nothing.
    EXPECT_EQ(window.resource("ButtonImage"), nullptr);
    {
        Gui::KelmResource registry;
        // The window looks names up through whatever registry it points to, so pointing it at this
        // one makes the built-in entries visible.
        window.registry = &registry;
        ASSERT_NE(window.resource("ButtonImage"), nullptr);
        EXPECT_EQ(window.resource("ButtonImage")->type, "Gui::Png");
        // Never loaded: destroying it deletes nothing of the window's.
        window.registry = nullptr;
    }
    // Attaching and detaching a registry that was never loaded adds nothing to the window's
    // children.
    EXPECT_TRUE(window.children().empty());
}

}  // namespace
