#pragma once

#include <QLineEdit>

#include <functional>

// The search field of the main and the mini window: a line edit with a search icon and a clear
// button that also runs an action when the user presses the mouse in it (after the field's own
// handling of the press). Focus that arrives any other way (the Tab key, code) runs nothing.
class MySearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit MySearchField(QWidget* parent = nullptr);

    const std::function<void()>& becomeFirstResponderBlock() const { return block_; }
    void setBecomeFirstResponderBlock(std::function<void()> block) { block_ = std::move(block); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> block_;
};
