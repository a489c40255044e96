#include "shell/SettingsViewController.h"

#include "shell/ShortcutRecorder.h"
#include "store/SettingsManager.h"
#include "store/Utils.h"
#include "ui_SettingsViewController.h"

#include <QButtonGroup>

SettingsViewController::SettingsViewController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::SettingsViewController>())
{
    ui_->setupUi(this);
    viewDidLoad();
}

SettingsViewController::~SettingsViewController() = default;

void SettingsViewController::viewDidLoad()
{
    ui_->mainWindowShortcutView->bindToDefaultsKey(mainWindowShortcutKey());
    ui_->miniWindowShortcutView->bindToDefaultsKey(miniWindowShortcutKey());

    ui_->modeLabel->setText(tr("Mode:"));
    ui_->modeButton1->setText(tr("Copy"));
    ui_->modeButton2->setText(tr("Copy twice"));
    ui_->deleteModeLabel->setText(tr("Keep records:"));
    ui_->deleteModeButton1->setText(tr("Duration"));
    ui_->deleteModeButton2->setText(tr("Number"));
    ui_->deleteModeButton3->setText(tr("Clear when exiting Quillbox"));
    ui_->deleteModeButton4->setText(tr("Manually delete"));
    ui_->timeButton->clear();
    ui_->timeButton->addItems({tr("24 hours"), tr("3 days"), tr("5 days"), tr("1 week")});
    ui_->shortcutLabel->setText(tr("Shortcuts:"));
    ui_->shortcutMainLabel->setText(tr("Main window"));
    ui_->shortcutMiniLabel->setText(tr("Mini window"));
    ui_->autoLaunchButton->setText(tr("Launch on system startup"));

    // Each group is exclusive on its own, wherever its buttons sit in the layout.
    modeGroup_ = new QButtonGroup(this);
    modeGroup_->addButton(ui_->modeButton1);
    modeGroup_->addButton(ui_->modeButton2);
    deleteModeGroup_ = new QButtonGroup(this);
    for (QRadioButton* button : {ui_->deleteModeButton1, ui_->deleteModeButton2,
                                 ui_->deleteModeButton3, ui_->deleteModeButton4}) {
        deleteModeGroup_->addButton(button);
    }

    const SettingsModel& model = SettingsManager::sharedManager()->model();
    (model.copyMode() != 0 ? ui_->modeButton2 : ui_->modeButton1)->setChecked(true);
    switch (model.saveMode()) {
    case 0:
        ui_->deleteModeButton1->setChecked(true);
        break;
    case 1:
        ui_->deleteModeButton2->setChecked(true);
        break;
    case 2:
        ui_->deleteModeButton3->setChecked(true);
        break;
    case 3:
        ui_->deleteModeButton4->setChecked(true);
        break;
    default:
        break;
    }
    // An index no item stands for (only a hand-edited file holds one) shows no selection.
    const auto selectIndex = [](QComboBox* box, qint64 index) {
        box->setCurrentIndex(index >= 0 && index < box->count() ? int(index) : -1);
    };
    selectIndex(ui_->timeButton, model.saveTime());
    selectIndex(ui_->countButton, model.saveCount());
    ui_->autoLaunchButton->setChecked(Utils::isLaunchAtStartup());
    ui_->versionLabel->setText(QStringLiteral("v") + QStringLiteral(QUILLBOX_VERSION));

    // Only the user's own changes are actions: the filling above sends none.
    connect(modeGroup_, &QButtonGroup::buttonClicked, this, &SettingsViewController::onModeButton);
    connect(deleteModeGroup_, &QButtonGroup::buttonClicked, this,
            &SettingsViewController::onDeleteModeButton);
    connect(ui_->timeButton, &QComboBox::activated, this,
            [this] { onTimeButton(ui_->timeButton); });
    connect(ui_->countButton, &QComboBox::activated, this,
            [this] { onCountButton(ui_->countButton); });
    connect(ui_->autoLaunchButton, &QCheckBox::clicked, this,
            [this] { onAutoLaunchButton(ui_->autoLaunchButton); });
}

void SettingsViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    viewDidAppear();
}

void SettingsViewController::viewDidAppear()
{
    window()->setWindowTitle(tr("Preferences"));
}

void SettingsViewController::onModeButton(QAbstractButton* sender)
{
    SettingsManager::sharedManager()->model().setCopyMode(sender == ui_->modeButton1 ? 0 : 1);
}

void SettingsViewController::onDeleteModeButton(QAbstractButton* sender)
{
    const QAbstractButton* buttons[] = {ui_->deleteModeButton1, ui_->deleteModeButton2,
                                        ui_->deleteModeButton3, ui_->deleteModeButton4};
    for (int mode = 0; mode < 4; ++mode) {
        if (sender == buttons[mode]) {
            SettingsManager::sharedManager()->model().setSaveMode(mode);
            return;
        }
    }
}

void SettingsViewController::onTimeButton(QComboBox* sender)
{
    const int index = sender->currentIndex();
    if (index >= 0 && index <= 3) {
        SettingsManager::sharedManager()->model().setSaveTime(index);
    }
}

void SettingsViewController::onCountButton(QComboBox* sender)
{
    const int index = sender->currentIndex();
    if (index >= 0 && index <= 3) {
        SettingsManager::sharedManager()->model().setSaveCount(index);
    }
}

void SettingsViewController::onAutoLaunchButton(QCheckBox* sender)
{
    Utils::toggleLaunchAtStartup();
    sender->setChecked(Utils::isLaunchAtStartup());
}

QLabel* SettingsViewController::modeLabel() const
{
    return ui_->modeLabel;
}
QRadioButton* SettingsViewController::modeButton1() const
{
    return ui_->modeButton1;
}
QRadioButton* SettingsViewController::modeButton2() const
{
    return ui_->modeButton2;
}
QLabel* SettingsViewController::deleteModeLabel() const
{
    return ui_->deleteModeLabel;
}
QRadioButton* SettingsViewController::deleteModeButton1() const
{
    return ui_->deleteModeButton1;
}
QRadioButton* SettingsViewController::deleteModeButton2() const
{
    return ui_->deleteModeButton2;
}
QRadioButton* SettingsViewController::deleteModeButton3() const
{
    return ui_->deleteModeButton3;
}
QRadioButton* SettingsViewController::deleteModeButton4() const
{
    return ui_->deleteModeButton4;
}
QComboBox* SettingsViewController::timeButton() const
{
    return ui_->timeButton;
}
QComboBox* SettingsViewController::countButton() const
{
    return ui_->countButton;
}
QLabel* SettingsViewController::shortcutLabel() const
{
    return ui_->shortcutLabel;
}
QLabel* SettingsViewController::shortcutMainLabel() const
{
    return ui_->shortcutMainLabel;
}
ShortcutRecorder* SettingsViewController::mainWindowShortcutView() const
{
    return ui_->mainWindowShortcutView;
}
QLabel* SettingsViewController::shortcutMiniLabel() const
{
    return ui_->shortcutMiniLabel;
}
ShortcutRecorder* SettingsViewController::miniWindowShortcutView() const
{
    return ui_->miniWindowShortcutView;
}
QCheckBox* SettingsViewController::autoLaunchButton() const
{
    return ui_->autoLaunchButton;
}
QLabel* SettingsViewController::versionLabel() const
{
    return ui_->versionLabel;
}
