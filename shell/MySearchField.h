#pragma once

#include <QLineEdit>

#include <functional>

// The search field of the main and the mini window: a line edit with a search icon and a clear
// button that also runs an action when the user presses the mouse in it (after the field's own
// handling of the press). Its two buttons are part of the field: a click on one is the field's
// to handle (it takes the focus, the clear button clears), then the action runs. Focus that
// arrives any other way (the Tab key, code) runs nothing.
class MySearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit MySearchField(QWidget* parent = nullptr);

    const std::function<void()>& becomeFirstResponderBlock() const { return block_; }
    void setBecomeFirstResponderBlock(std::function<void()> block) { block_ = std::move(block); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runBlock();
    // The buttons Qt makes for the field's actions (the icon, the clear button) are children
    // of their own; their presses come here too.
    void watchButtons();

    std::function<void()> block_;
    bool buttonPressed_ = false;
};
