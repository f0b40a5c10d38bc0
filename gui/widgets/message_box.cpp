#include "gui/widgets/message_box.h"

#include "gui/core/font.h"
#include "gui/core/utf8.h"
#include "gui/core/window.h"
#include "gui/widgets/button.h"
#include "gui/widgets/delete_later.h"
#include "gui/widgets/label.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace Gui {
namespace {

constexpr int32_t kButtonWidth = 80;
// A window that leaves less room than this for the texts is too narrow to fit a box into.
constexpr int32_t kNarrowestText = 100;

bool startsCodePoint(std::string_view text, size_t at) {
    return at >= text.size() || isUtf8LeadByte(static_cast<unsigned char>(text[at]));
}

// The bytes of the longest start of word, ending at a code point boundary, that fits behind
// `before` within limit pixels; 0 when not even one code point does.
size_t fittingStart(LabelBase& label, const std::string& before, std::string_view word, int32_t limit) {
    std::vector<size_t> ends;
    for (size_t at = 1; at <= word.size(); ++at)
        if (startsCodePoint(word, at)) ends.push_back(at);
    size_t low = 0;
    size_t high = ends.size();
    while (low < high) {
        const size_t middle = (low + high + 1) / 2;
        if (label.textWidth(before + std::string(word.substr(0, ends[middle - 1]))) <= limit)
            low = middle;
        else
            high = middle - 1;
    }
    return low == 0 ? 0 : ends[low - 1];
}

// One line of text as lines that fit within limit pixels, as the label measures them: words
// move to the next line at a space (which goes), and a word wider than a line (a path) fills
// the line it starts on and breaks anywhere, at a code point boundary.
void wrapLine(LabelBase& label, std::string_view line, int32_t limit, std::vector<std::string>& lines) {
    const auto fits = [&](const std::string& text) { return label.textWidth(text) <= limit; };
    std::string current;
    bool open = false;  // current holds the start of a line
    size_t start = 0;
    while (start <= line.size()) {
        const size_t space = std::min(line.find(' ', start), line.size());
        const std::string_view word = line.substr(start, space - start);
        start = space + 1;
        std::string candidate = open ? current + " " + std::string(word) : std::string(word);
        if (fits(candidate)) {
            current = std::move(candidate);
            open = true;
            continue;
        }
        if (open && fits(std::string(word))) {
            lines.push_back(current);
            current = word;
            continue;
        }
        std::string before = open ? current + " " : std::string();
        std::string_view rest = word;
        while (!fits(before + std::string(rest))) {
            size_t cut = fittingStart(label, before, rest, limit);
            if (cut == 0 && !before.empty()) {
                lines.push_back(current);
                before.clear();
                continue;
            }
            // A code point wider than the limit still takes a line of its own.
            if (cut == 0)
                while (cut < rest.size() && !startsCodePoint(rest, ++cut)) {
                }
            lines.push_back(before + std::string(rest.substr(0, cut)));
            before.clear();
            rest.remove_prefix(cut);
        }
        current = before + std::string(rest);
        open = true;
    }
    lines.push_back(current);
}

// The label's text with each line wider than limit pixels wrapped; lines that fit stay.
void wrapLabel(Label& label, int32_t limit) {
    const std::string text = label.text();
    std::vector<std::string> lines;
    for (std::string_view line : LabelBase::splitLines(text)) {
        if (label.textWidth(std::string(line)) <= limit)
            lines.emplace_back(line);
        else
            wrapLine(label, line, limit, lines);
    }
    std::string wrapped;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) wrapped += '\n';
        wrapped += lines[i];
    }
    label.setText(wrapped);
    label.fitToText();
}

// Drops the label's last line; the line before it ends in "..." within limit pixels.
void dropLastLine(Label& label, int32_t limit) {
    const std::string text = label.text();
    std::string kept(text.substr(0, text.rfind('\n')));
    kept += "...";
    label.elideText(kept, limit);
    label.setText(kept);
    label.fitToText();
}

}  // namespace

GuiMessageBox::GuiMessageBox(Object* window, bool deleteAfterChoice)
    : Dialog(window), deleteAfterChoice_(deleteAfterChoice) {
    name_ = "Message Box";
    iconLabel_ = std::make_unique<Label>(this);
    messageLabel_ = std::make_unique<Label>(this);
    detailLabel_ = std::make_unique<Label>(this);
    if (Window* w = this->window()) {
        messageLabel_->setFont(w->messageBoxFont());
        detailLabel_->setFont(w->messageBoxSmallFont());
    }
    messageLabel_->setColor(static_cast<int32_t>(0xffffffffu));
    detailLabel_->setColor(static_cast<int32_t>(0xffffffffu));
    setSize(450, 165);
    Object::setVisible(false);
}

GuiMessageBox::~GuiMessageBox() {
    extraButtons_.clear();
    secondButton_.reset();
    firstButton_.reset();
    detailLabel_.reset();
    messageLabel_.reset();
    iconLabel_.reset();
}

void GuiMessageBox::showMessage(const std::string& title, const std::string& message, const std::string& detail,
                                Png* icon, const std::string& buttonText) {
    setup(0, title, message, detail, icon, false, buttonText, std::string());
}

void GuiMessageBox::showQuestion(const std::string& title, const std::string& message, const std::string& detail,
                                 Png* icon, bool secondIsDefault, const std::string& firstText,
                                 const std::string& secondText) {
    setup(1, title, message, detail, icon, secondIsDefault, firstText, secondText);
}

void GuiMessageBox::setup(int32_t type, const std::string& title, const std::string& message,
                          const std::string& detail, Png* icon, bool secondIsDefault, const std::string& firstText,
                          const std::string& secondText) {
    type_ = type;
    message_ = message;
    detail_ = detail;
    setTitle(title);
    if (icon != nullptr) iconLabel_->setImage(icon, 0);
    iconLabel_->setVisible(icon != nullptr);
    iconLabel_->fitToText();
    messageLabel_->setText(message);
    messageLabel_->fitToText();
    detailLabel_->setText(detail);
    detailLabel_->fitToText();

    // A button's click is connected once, when it is made, so one click runs one choice.
    if (!firstButton_) {
        firstButton_ = std::make_unique<Button>(this);
        firstButton_->clicked.connect([this](Control&) { chooseFirst(); });
    }
    firstButton_->setText(firstText);
    firstButton_->setHighlighted(type != 1 || !secondIsDefault);
    firstButton_->fitToContent();
    firstButton_->setSize(kButtonWidth, firstButton_->height());
    if (type == 1) {
        if (!secondButton_) {
            secondButton_ = std::make_unique<Button>(this);
            secondButton_->clicked.connect([this](Control&) { chooseSecond(); });
        }
        secondButton_->setText(secondText);
        secondButton_->setHighlighted(secondIsDefault);
        secondButton_->fitToContent();
        secondButton_->setSize(kButtonWidth, secondButton_->height());
        secondButton_->setVisible(true);
    } else if (secondButton_) {
        secondButton_->setVisible(false);
    }

    const bool withIcon = iconLabel_->isVisible();
    const int32_t detailLine = detailLabel_->lineHeight();
    const int32_t sides = withIcon ? iconLabel_->width() + 92 : 66;
    const auto boxHeight = [&](int32_t messageHeight, int32_t detailHeight) {
        return std::max(messageHeight + 40 + detailHeight + 2 * detailLine, iconLabel_->height() + 32) + titleHeight() +
               firstButton_->height() + 72;
    };
    // A box never grows past its window: lines too long for it wrap, and where the lines are
    // then too many for its height, the last ones give way to "...", so that the title, the
    // text's start and the buttons stay in view. A window too small for any box of these
    // texts (lower than one with a line of each) leaves the box as its texts size it: fitting
    // it there would not bring its buttons into view.
    if (Window* w = window()) {
        const int32_t limit = w->clientWidth() - sides;
        const int32_t room = w->clientHeight();
        if (limit >= kNarrowestText && boxHeight(messageLabel_->lineHeight(), detailLine) <= room) {
            for (Label* label : {messageLabel_.get(), detailLabel_.get()})
                if (label->width() > limit) wrapLabel(*label, limit);
            while (boxHeight(messageLabel_->height(), detailLabel_->height()) > room) {
                if (LabelBase::splitLines(detailLabel_->text()).size() > 1)
                    dropLastLine(*detailLabel_, limit);
                else if (LabelBase::splitLines(messageLabel_->text()).size() > 1)
                    dropLastLine(*messageLabel_, limit);
                else
                    break;
            }
        }
    }
    const int32_t textWidth = std::max(messageLabel_->width(), detailLabel_->width());
    setSize(sides + textWidth, boxHeight(messageLabel_->height(), detailLabel_->height()));
    // The same size again still places the children.
    doResize(width(), height());
    centerInWindow();
    setVisible(true);
}

void GuiMessageBox::doResize(int32_t width, int32_t height) {
    Dialog::doResize(width, height);
    if (!firstButton_) return;
    const int32_t t = titleHeight();
    const bool withIcon = iconLabel_->isVisible();
    int32_t textX = 36;
    if (withIcon) {
        iconLabel_->setPosition(36, t + 32, false);
        textX = iconLabel_->width() + 62;
    }
    messageLabel_->setPosition(textX, t + 40, false);
    int32_t y = t + 40 + messageLabel_->height() + 2 * detailLabel_->lineHeight();
    const bool withDetail = !detailLabel_->text().empty();
    detailLabel_->setVisible(withDetail);
    if (withDetail) {
        detailLabel_->setPosition(textX, y, false);
        y += detailLabel_->height();
    }
    const int32_t rowY = std::max(y, t + 32 + iconLabel_->height()) + 48;
    const bool twoButtons = type_ == 1 && secondButton_ != nullptr;
    const int32_t right = twoButtons ? width_ - 27 - secondButton_->width() : width_ - 30;
    firstButton_->setPosition(right - firstButton_->width(), rowY, false);
    if (twoButtons) secondButton_->setPosition(right + 3, rowY, false);
    int32_t left = right - firstButton_->width();
    for (const auto& extra : extraButtons_) {
        extra->fitToContent();
        if (extra->width() < kButtonWidth) extra->setSize(kButtonWidth, firstButton_->height());
        left -= 3 + extra->width();
        extra->setPosition(left, rowY, false);
    }
}

Button* GuiMessageBox::addButton() {
    auto button = std::make_unique<Button>(this);
    button->clicked.connect([this](Control&) { dismiss(); });
    extraButtons_.push_back(std::move(button));
    return extraButtons_.back().get();
}

void GuiMessageBox::finish() {
    setVisible(false);
    update();
    if (deleteAfterChoice_) deleteLater(std::unique_ptr<Object>(this));
}

void GuiMessageBox::chooseFirst() {
    if (type_ == 1)
        yes();
    else
        ok();
    finish();
}

void GuiMessageBox::chooseSecond() {
    if (type_ == 1) no();
    finish();
}

void GuiMessageBox::dismiss() { finish(); }

void GuiMessageBox::cancel() {
    Dialog::cancel();
    // A box that deletes itself would otherwise stay hidden for good.
    if (deleteAfterChoice_) deleteLater(std::unique_ptr<Object>(this));
}

void GuiMessageBox::keyDownEvent(KeyEvent& event) {
    const KeyEvent::KeyInfo key = event.key();
    const bool enter = key.isCommandKey != 0 && key.keyCode == KeyEnter;
    if (!enter) {
        Dialog::keyDownEvent(event);
        return;
    }
    if (!isVisible() || !firstButton_) return;
    event.addParticipant(this);
    if (type_ == 1 && !firstButton_->isHighlighted())
        chooseSecond();
    else
        chooseFirst();
}

}  // namespace Gui
