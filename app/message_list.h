// FXR::MessageList: the list of a run's notices on the extraction page, one 22-pixel row of
// alternating grey per message in the order added, with a black frame. Only the rows inside
// the list's clip rectangle are drawn; every message is kept. GUI thread only.
#pragma once

#include "gui/core/object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Gui {
class Font;
}

namespace FXR {

class MessageList : public Gui::Object {
public:
    static constexpr int32_t rowHeight = 22;
    static constexpr int32_t topMargin = 25;

    explicit MessageList(Gui::Object* parent);
    ~MessageList() override;

    void addMessage(const std::string& text);
    // Removes every message; the widest text keeps its value.
    void clear();
    void setMode(int mode);
    int mode() const { return mode_; }
    const std::vector<std::string>& messages() const { return messages_; }
    int32_t widestText() const { return widestText_; }
    int32_t contentHeight() const { return rowHeight * static_cast<int32_t>(messages_.size()); }

    void drawEvent() override;

private:
    Gui::Font* font_ = nullptr;
    Gui::Font* boldFont_ = nullptr;
    Gui::Font* largeFont_ = nullptr;
    std::vector<std::string> messages_;
    int highlightRow_ = -1;
    int32_t widestText_ = 0;
    int mode_ = 0;
};

}  // namespace FXR
