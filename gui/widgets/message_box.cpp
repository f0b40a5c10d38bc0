#include "gui/widgets/message_box.h"

#include "gui/core/font.h"
#include "gui/core/window.h"
#include "gui/widgets/button.h"
#include "gui/widgets/delete_later.h"
#include "gui/widgets/label.h"

#include <algorithm>

namespace Gui {
namespace {

constexpr int32_t kButtonWidth = 80;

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
    const int32_t textWidth = std::max(messageLabel_->width(), detailLabel_->width());
    const int32_t w = (withIcon ? iconLabel_->width() + 92 : 66) + textWidth;
    const int32_t h = std::max(messageLabel_->height() + 40 + detailLabel_->height() + 2 * detailLine,
                               iconLabel_->height() + 32) +
                      titleHeight() + firstButton_->height() + 72;
    setSize(w, h);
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
