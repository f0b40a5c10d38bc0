/*
 * Checks that Gui::runOnGuiThread runs work at once on the caller when no dispatcher is installed,
 * and that a live PumpedGuiQueue holds work posted from other threads until pump runs it.
 */
#include "gui/core/gui_dispatcher.h"

#include "gui/core/tests/pumped_gui_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(GuiDispatcher, WithoutADispatcherWorkRunsAtOnceOnTheCallingThread) {
    std::thread::id ranOn;
    Gui::runOnGuiThread([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(GuiDispatcher, AnInstalledDispatcherGetsTheWorkUntilRemoved) {
    int ran = 0;
    {
        PumpedGuiQueue gui;
        // The join ensures the post has happened, yet nothing has run: the work waits in the
        // queue, and pump returns how many items it ran.
        std::thread([&] { Gui::runOnGuiThread([&] { ++ran; }); }).join();
        EXPECT_EQ(ran, 0);
        EXPECT_EQ(gui.pump(), 1);
        EXPECT_EQ(ran, 1);
    }
    Gui::runOnGuiThread([&] { ++ran; });
    EXPECT_EQ(ran, 2);
}

}  // namespace
