#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

class ExtSettingsView;

// The panel laid over the widget in edit mode: a translucent background with a plus button
// and a minus button. It only reports the presses; its owner decides what they do.
class ExtSettingsViewController final : public QObject {
    Q_OBJECT
public:
    using Block = std::function<void()>;

    explicit ExtSettingsViewController(QObject* parent = nullptr);
    ~ExtSettingsViewController() override;

    // The root view, made on first use (an `ExtSettingsView`); its parent decides its life.
    ExtSettingsView* view();

    QWidget* effectView() const { return effectView_; }
    QPushButton* addButton() const { return addButton_; }
    QPushButton* subButton() const { return subButton_; }

    const Block& addBlock() const { return addBlock_; }
    const Block& subBlock() const { return subBlock_; }
    void setAddBlock(Block block) { addBlock_ = std::move(block); }
    void setSubBlock(Block block) { subBlock_ = std::move(block); }

    void onAdd();
    void onSub();

private:
    void viewDidLoad();

    QPointer<ExtSettingsView> view_;
    QPointer<QWidget> effectView_;
    QPointer<QPushButton> addButton_;
    QPointer<QPushButton> subButton_;
    Block addBlock_;
    Block subBlock_;
};
