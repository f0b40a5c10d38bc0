// Gui::Tab: a tab bar (24 pixels high) with a framed page area below it. Each tab has a title
// and a page; only the current tab's page is visible, placed inside the frame at (2, 26)
// relative to its own parent, so owners give the bar and its pages the same origin. The bar
// neither owns nor re-parents the pages; it watches them, and a page destroyed before its tab
// was removed takes its tab with it (as removeTab, but without pageSelected and without a new
// layout: the bar's owner may be going too, and the next resize shows the new current page).
//
// Optionally the bar ends with a "+" tab that asks the owner for a new page (addRequested), and
// tabs can show a close mark (closeRequested). The bar takes part in and accepts every press
// inside its rectangle, page area included: pages made after the bar, as later siblings, get
// their input first. A press on the current tab selects it again. Disabled tabs are drawn in
// grey 80 and ignore presses. Without a skin the bar draws nothing and its titles measure 0.
// GUI thread only.
#pragma once

#include "gui/core/control.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gui {

class Font;
class Png;

class Tab : public Control {
public:
    enum Alignment : int32_t { Left = 0, Centred = 1, Right = 2 };

    struct Entry {
        std::string title;
        Object* page = nullptr;  // not owned; null for the "+" tab
        bool enabled = true;
        int32_t textWidth = 0;
        int32_t width = 0;
        boost::signals2::scoped_connection pageDestroyed;  // ends with the entry or the page
    };

    static constexpr int32_t kTabHeight = 24;

    Tab(Object* parent, bool showAddTab, bool closable);
    ~Tab() override;

    boost::signals2::signal<void(Object*)> pageSelected;
    boost::signals2::signal<void(Object*)> closeRequested;
    boost::signals2::signal<void()> addRequested;

    // Ignored for a null page; inserted before the "+" tab. The first real tab emits
    // pageSelected (it is the current one).
    void addTab(const std::string& title, Object* page);
    // An absent page is ignored. Removing the current tab selects its right neighbour (its
    // left one when it was the last) and emits pageSelected for it.
    void removeTab(Object* page);
    void selectPage(Object* page);
    Object* currentPage() const;
    int32_t currentIndex() const { return current_; }
    int32_t hoverIndex() const { return hover_; }
    // Among the real tabs, or -1.
    int32_t indexOf(Object* page) const;
    void setTabEnabled(int32_t index, bool enabled);
    bool isTabEnabled(int32_t index) const;
    void setAlignment(int32_t alignment) { alignment_ = alignment; }
    int32_t tabsWidth() const { return totalWidth_; }
    int32_t tabCount() const { return static_cast<int32_t>(entries_.size()); }
    const Entry& entry(int32_t index) const { return *entries_.at(static_cast<size_t>(index)); }
    // The left edge of a tab, relative to the bar.
    int32_t tabX(int32_t index) const;
    // Sums the widths, clears the hover and re-applies the size.
    void relayout();

    void doResize(int32_t width, int32_t height) override;
    void mouseMoveEvent(MouseEvent& event) override;
    void mousePressEvent(MouseEvent& event) override;
    void mouseDoublePressEvent(MouseEvent& event) override;
    void drawEvent() override;

private:
    int32_t realTabCount() const { return static_cast<int32_t>(entries_.size()) - (showAddTab_ ? 1 : 0); }
    int32_t titleWidth(const std::string& title) const;
    void handlePress(MouseEvent& event);
    // Erases a real tab and moves the current index as removeTab describes; true when it was
    // the current tab.
    bool eraseTab(int32_t index);
    // Sums the widths and clears the hover.
    void sumWidths();

    Png* tabImage_ = nullptr;    // the window's, not owned
    Png* closeImage_ = nullptr;  // the window's, not owned
    Font* font_ = nullptr;       // the window's, not owned
    int32_t totalWidth_ = 0;
    int32_t alignment_ = Left;
    bool showAddTab_;
    bool closable_;
    int32_t current_ = 0;
    int32_t hover_ = -1;
    bool hoverClose_ = false;
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace Gui
