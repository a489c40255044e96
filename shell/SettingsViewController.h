#pragma once

#include <QWidget>

#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class ShortcutRecorder;
namespace Ui {
class SettingsViewController;
}

// The preferences pane: edits the four history settings in memory as the user changes a
// control, records the two global shortcuts and toggles the login item.
class SettingsViewController final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsViewController(QWidget* parent = nullptr);
    ~SettingsViewController() override;

    static QString mainWindowShortcutKey() { return QStringLiteral("MainWindowShortcut"); }
    static QString miniWindowShortcutKey() { return QStringLiteral("MiniWindowShortcut"); }

    // The outlets.
    QLabel* modeLabel() const;
    QRadioButton* modeButton1() const;
    QRadioButton* modeButton2() const;
    QLabel* deleteModeLabel() const;
    QRadioButton* deleteModeButton1() const;
    QRadioButton* deleteModeButton2() const;
    QRadioButton* deleteModeButton3() const;
    QRadioButton* deleteModeButton4() const;
    QComboBox* timeButton() const;
    QComboBox* countButton() const;
    QLabel* shortcutLabel() const;
    QLabel* shortcutMainLabel() const;
    ShortcutRecorder* mainWindowShortcutView() const;
    QLabel* shortcutMiniLabel() const;
    ShortcutRecorder* miniWindowShortcutView() const;
    QCheckBox* autoLaunchButton() const;
    QLabel* versionLabel() const;

    // The actions; each takes the control that sent it.
    void onModeButton(QAbstractButton* sender);
    void onDeleteModeButton(QAbstractButton* sender);
    void onTimeButton(QComboBox* sender);
    void onCountButton(QComboBox* sender);
    void onAutoLaunchButton(QCheckBox* sender);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void viewDidLoad();
    void viewDidAppear();

    std::unique_ptr<Ui::SettingsViewController> ui_;
    QButtonGroup* modeGroup_ = nullptr;
    QButtonGroup* deleteModeGroup_ = nullptr;
};
