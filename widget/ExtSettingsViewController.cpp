/*
 * Builds the settings panel on the first view() call. It has a filled background and a centred row
 * holding a minus button and a plus button, both placed in the same grid cell. Clicks go to onAdd
 * and onSub, which call the owner's blocks if any are set. The controller holds only guarded
 * pointers to its views and deletes the root view itself only when no parent widget holds it.
 */
#include "widget/ExtSettingsViewController.h"

#include "widget/ExtSettingsView.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>

ExtSettingsViewController::ExtSettingsViewController(QObject* parent) : QObject(parent) {}

ExtSettingsViewController::~ExtSettingsViewController()
{
    // A view that is not shown belongs to nobody else.
    if (view_ && !view_->parentWidget()) {
        // The guarded pointer is null once the view has been deleted elsewhere, so only a live,
        // unparented view is deleted here.
        delete view_.data();
    }
}

ExtSettingsView* ExtSettingsViewController::view()
{
    if (view_) {
        return view_;
    }
    view_ = new ExtSettingsView;
    // Both children go into cell (0,0), so the background fills the panel and the button row,
    // created later and so stacked above it, is centred over it.
    auto* layout = new QGridLayout(view_);
    layout->setContentsMargins(0, 0, 0, 0);

    effectView_ = new QWidget(view_);
    effectView_->setObjectName(QStringLiteral("effectView"));
    effectView_->setAutoFillBackground(true);
    effectView_->setBackgroundRole(QPalette::Window);
    layout->addWidget(effectView_, 0, 0);

    auto* buttons = new QWidget(view_);
    auto* row = new QHBoxLayout(buttons);
    row->setSpacing(24);
    subButton_ = new QPushButton(QStringLiteral("\u2212"), buttons);
    subButton_->setObjectName(QStringLiteral("subButton"));
    subButton_->setToolTip(tr("Lower"));
    addButton_ = new QPushButton(QStringLiteral("+"), buttons);
    addButton_->setObjectName(QStringLiteral("addButton"));
    addButton_->setToolTip(tr("Higher"));
    for (QPushButton* button : {subButton_.data(), addButton_.data()}) {
        button->setFixedSize(48, 36);
        QFont font = button->font();
        // The glyphs grow to 1.6 times the default size, so 10 points become 16, inside the fixed
        // 48 by 36 button.
        font.setPointSizeF(font.pointSizeF() * 1.6);
        button->setFont(font);
    }
    row->addStretch();
    row->addWidget(subButton_);
    row->addWidget(addButton_);
    row->addStretch();
    layout->addWidget(buttons, 0, 0, Qt::AlignCenter);

    connect(addButton_, &QPushButton::clicked, this, &ExtSettingsViewController::onAdd);
    connect(subButton_, &QPushButton::clicked, this, &ExtSettingsViewController::onSub);
    // Must run after effectView_ exists, since the opacity effect is attached to it.
    viewDidLoad();
    return view_;
}

void ExtSettingsViewController::viewDidLoad()
{
    auto* opacity = new QGraphicsOpacityEffect(effectView_);
    // The effect covers the background and its children only; the buttons are its siblings and
    // stay fully opaque.
    opacity->setOpacity(0.95);
    effectView_->setGraphicsEffect(opacity);
}

void ExtSettingsViewController::onAdd()
{
    if (addBlock_) {
        addBlock_();
    }
}

void ExtSettingsViewController::onSub()
{
    if (subBlock_) {
        subBlock_();
    }
}
