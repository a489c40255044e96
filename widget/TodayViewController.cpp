/*
 * Builds the panel as a launch tip and a tabbed content area that share one grid cell, and
 * updateUI shows exactly one of them according to appRunning_. The constructor runs viewDidLoad.
 * It builds the widgets, restores the selected tab and the height from the widget's settings, and
 * listens for wormhole launch and terminate messages and for the application's end, so appRunning_
 * follows the application. Tab clicks go to setSelectedIndex, which animates the two indicator
 * lines and the button opacities. When no animation runs, viewWillLayout places them directly each
 * time a button moves or resizes. In edit mode the settings panel covers the same cell, and its
 * blocks change the height through setHeight.
 */
#include "widget/TodayViewController.h"

#include "channel/Wormhole.h"
#include "platform/Platform.h"
#include "widget/ExtSettingsView.h"
#include "widget/ExtSettingsViewController.h"
#include "widget/ListViewController.h"
#include "widget/WidgetDefaults.h"
#include "widget/WidgetLog.h"
#include "widget/WidgetMetrics.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSequentialAnimationGroup>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A stored height is used when it is a real, positive number; anything else reads as unset.
double storedHeight(const QVariant& value)
{
    // toFloat with an ok flag rejects text that is not a number, and isfinite rejects infinite or
    // NaN values that do parse. For example, "abc" or "-5" give 0 (unset), while "300" gives 300.
    bool ok = false;
    const float height = value.toFloat(&ok);
    if (!ok || !std::isfinite(height) || height <= 0) {
        return 0;
    }
    return double(height);
}

// The widget never writes anything but 0 or 1; any other stored value selects Recents.
qint64 storedIndex(const QVariant& value)
{
    // For example, 1 gives 1, while 2, -1, "x" or a missing key all give 0.
    bool ok = false;
    const qint64 index = value.toLongLong(&ok);
    return ok && index == 1 ? 1 : 0;
}

} // namespace

// defaults_ must exist before viewDidLoad reads it. Members are initialised in their declaration
// order in the header, where defaults_ comes first.
TodayViewController::TodayViewController(QWidget* parent)
    : QWidget(parent), defaults_(WidgetDefaults::make()), heightConstraint_(this)
{
    // The whole widget tree is built during construction, so every accessor returns a live widget
    // once the constructor ends.
    viewDidLoad();
}

TodayViewController::~TodayViewController() = default;

void TodayViewController::makeView()
{
    setObjectName(QStringLiteral("TodayViewController"));
    // tipView_ and contentContainer_ are both added to cell (0,0) of this grid and overlap.
    // updateUI hides one of them.
    layout_ = new QGridLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    tipView_ = new QWidget(this);
    tipView_->setObjectName(QStringLiteral("tipView"));
    auto* tipLayout = new QVBoxLayout(tipView_);
    tipLayout->addStretch();
    tipLabel_ = new QLabel(tipView_);
    tipLabel_->setAlignment(Qt::AlignCenter);
    tipLabel_->setWordWrap(true);
    tipLayout->addWidget(tipLabel_);
    lanchButton_ = new QPushButton(tipView_);
    lanchButton_->setObjectName(QStringLiteral("lanchButton"));
    tipLayout->addWidget(lanchButton_, 0, Qt::AlignHCenter);
    tipLayout->addStretch();
    layout_->addWidget(tipView_, 0, 0);

    contentContainer_ = new QWidget(this);
    contentContainer_->setObjectName(QStringLiteral("contentContainer"));
    auto* contentLayout = new QVBoxLayout(contentContainer_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    tabBar_ = new QWidget(contentContainer_);
    tabBar_->setFixedHeight(WidgetMetrics::tabBarHeight);
    auto* tabLayout = new QHBoxLayout(tabBar_);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(0);
    leftButton_ = new QPushButton(tabBar_);
    leftButton_->setObjectName(QStringLiteral("leftButton"));
    rightButton_ = new QPushButton(tabBar_);
    rightButton_->setObjectName(QStringLiteral("rightButton"));
    for (QPushButton* button : {leftButton_.data(), rightButton_.data()}) {
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        tabLayout->addWidget(button);
        // The buttons' Resize and Move events come to eventFilter, which re-places the
        // hand-positioned indicator lines through viewWillLayout.
        button->installEventFilter(this);
    }
    // The indicator lines lie over the buttons, placed by hand.
    segmentAnimationView1_ = new QWidget(tabBar_);
    segmentAnimationView1_->setObjectName(QStringLiteral("segmentAnimationView1"));
    segmentAnimationView2_ = new QWidget(tabBar_);
    segmentAnimationView2_->setObjectName(QStringLiteral("segmentAnimationView2"));
    for (QWidget* line : {segmentAnimationView1_.data(), segmentAnimationView2_.data()}) {
        // Clicks pass through the line to the button beneath it. raise keeps the line above the
        // buttons, which were created earlier.
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->raise();
    }
    contentLayout->addWidget(tabBar_);
    tabView_ = new QStackedWidget(contentContainer_);
    tabView_->setObjectName(QStringLiteral("tabView"));
    contentLayout->addWidget(tabView_, 1);
    layout_->addWidget(contentContainer_, 0, 0);

    connect(leftButton_, &QPushButton::clicked, this, &TodayViewController::onLeftButton);
    connect(rightButton_, &QPushButton::clicked, this, &TodayViewController::onRightButton);
    connect(lanchButton_, &QPushButton::clicked, this, &TodayViewController::onLaunch);
}

void TodayViewController::viewDidLoad()
{
    // makeView must run first, because every step below uses its widgets.
    makeView();

    // The stack order fixes page 0 as Recents and page 1 as Marked, the same values that
    // selectedIndex_ and the stored index use.
    tabView_->addWidget(recentVC());
    tabView_->addWidget(markedVC());

    selectedIndex_ = storedIndex(defaults_->value(QLatin1String(WidgetDefaults::indexKey)));
    tabView_->setCurrentIndex(int(selectedIndex_));

    height_ = storedHeight(defaults_->value(QLatin1String(WidgetDefaults::heightKey)));
    // A missing or invalid stored height reads as 0 and falls back to defaultHeight (460).
    if (height_ == 0) {
        height_ = defaultHeight;
    }
    // A stored height taller than the screen (a damaged or edited file) would make a window
    // beyond what X11 can map; the panel, its bar included, fits the screen it opens on.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // For example, an available height of 600 leaves room for 568 after the 32-pixel bar, so a
        // stored 900 becomes 568. If the room is below leastHeight (160), the cap is 160 instead.
        const double room = screen->availableGeometry().height() - WidgetMetrics::hostBarHeight;
        height_ = std::min(height_, std::max(room, leastHeight));
    }

    colour_ = QColor(QStringLiteral("#9C27B0"));

    tipLabel_->setText(tr("Please launch Quillbox first"));
    lanchButton_->setText(tr("Launch"));

    // appRunning_ is still false here, so the tip shows until an app.launched message arrives.
    updateUI();

    for (QWidget* line : {segmentAnimationView1_.data(), segmentAnimationView2_.data()}) {
        // A plain QWidget paints its Window palette colour only with autoFillBackground, and that
        // fill is what makes each line visible.
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, colour_);
        line->setPalette(palette);
    }

    leftButton_->setText(tr("Recents"));
    rightButton_->setText(tr("Marked"));
    for (QPushButton* button : {leftButton_.data(), rightButton_.data()}) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, colour_);
        button->setPalette(palette);
    }

    wormhole_ = std::make_shared<Wormhole>(QStringLiteral("QZ8K3T6WPM.wormhole"),
                                           QStringLiteral("wormhole"), Platform::notifier());
    // The callbacks hold a QPointer, so a message or an application end that arrives after this
    // controller is destroyed does nothing.
    const QPointer<TodayViewController> weak(this);
    wormhole_->listenForMessageWithIdentifier(QStringLiteral("app.terminate"),
                                              [weak](const OptionalPayload&) {
                                                  if (weak) {
                                                      weak->appRunning_ = false;
                                                      weak->updateUI();
                                                  }
                                              });
    wormhole_->listenForMessageWithIdentifier(QStringLiteral("app.launched"),
                                              [weak](const OptionalPayload&) {
                                                  if (weak) {
                                                      weak->appRunning_ = true;
                                                      // Both lists are asked to refresh before the content
                                                      // replaces the tip.
                                                      weak->requestUpdate();
                                                      weak->updateUI();
                                                  }
                                              });
    // An application that ends without a word (killed, crashed) sends no "app.terminate":
    // without this the lists would stay, and a pick would confirm a copy nobody makes.
    applicationEnd_ =
        Platform::workspace()->observeApplicationEnd(QStringLiteral("Quillbox.app"), [weak] {
            if (weak) {
                weak->appRunning_ = false;
                weak->updateUI();
            }
        });
    // This places the lines for the restored tab. If the buttons have no geometry yet, their first
    // Resize calls viewWillLayout again through the event filter.
    viewWillLayout();
}

ListViewController* TodayViewController::recentVC()
{
    // Created on the first call and owned by this widget as its Qt parent. markedVC follows the
    // same pattern.
    if (!recentVC_) {
        recentVC_ = new ListViewController(this);
        recentVC_->setObjectName(QStringLiteral("recentVC"));
        recentVC_->setCategory(ListViewController::recentsCategory);
    }
    return recentVC_;
}

ListViewController* TodayViewController::markedVC()
{
    if (!markedVC_) {
        markedVC_ = new ListViewController(this);
        markedVC_->setObjectName(QStringLiteral("markedVC"));
        markedVC_->setCategory(ListViewController::markedCategory);
    }
    return markedVC_;
}

ExtSettingsViewController* TodayViewController::settingVC()
{
    if (settingVC_) {
        return settingVC_;
    }
    settingVC_ = new ExtSettingsViewController(this);
    const QPointer<TodayViewController> weak(this);
    // The blocks capture a QPointer and reach the settings view through settingVC() each time.
    // They do nothing once this controller is gone.
    settingVC_->setAddBlock([weak] {
        if (!weak) {
            return;
        }
        // Each add raises the height by heightStep (10) and re-enables the minus button, which a
        // step down to the floor may have disabled.
        weak->setHeight(weak->height_ + heightStep);
        weak->settingVC()->subButton()->setEnabled(true);
    });
    settingVC_->setSubBlock([weak] {
        if (!weak) {
            return;
        }
        // For example, from 170 the step gives 160, which is at or below leastHeight, so the minus
        // button is disabled and 160 is set. From 165 the step gives 155, which is clamped to 160.
        double height = weak->height_ - heightStep;
        if (height <= leastHeight) {
            weak->settingVC()->subButton()->setEnabled(false);
            height = leastHeight;
        }
        weak->setHeight(height);
    });
    settingVC_->view();
    return settingVC_;
}

void TodayViewController::widgetPerformUpdateWithCompletionHandler(
    const std::function<void(NCUpdateResult)>& completionHandler)
{
    // A host update only sends the app.isLaunched query, and NewData is reported at once without
    // waiting. Any answer arrives later through the listeners set in viewDidLoad.
    checkAppRunning();
    if (completionHandler) {
        completionHandler(NCUpdateResult::NewData);
    }
}

QMargins TodayViewController::widgetMarginInsetsForProposedMarginInsets(const QMargins&)
{
    // Empty margins let the view fill the host's holder, instead of the inset the host proposes.
    return {};
}

void TodayViewController::widgetDidBeginEditing()
{
    QWidget* panel = settingVC()->view();
    // The settings panel joins the same grid cell as the tip and the content, and raise puts it on
    // top. The parent check keeps a second begin from adding it to the layout twice.
    if (panel->parentWidget() != this) {
        panel->setParent(this);
        layout_->addWidget(panel, 0, 0);
    }
    panel->show();
    panel->raise();
}

void TodayViewController::widgetDidEndEditing()
{
    // If editing never began, no settings controller exists, and none is built just to be hidden.
    if (!settingVC_) {
        return;
    }
    QWidget* panel = settingVC_->view();
    layout_->removeWidget(panel);
    panel->hide();
    // Unparenting takes the panel out of this widget's tree while settingVC_ keeps it for the next
    // edit. widgetDidBeginEditing re-parents it.
    panel->setParent(nullptr);
}

void TodayViewController::onLaunch()
{
    Platform::workspace()->launchApplication(QStringLiteral("Quillbox.app"));
}

void TodayViewController::checkAppRunning()
{
    wormhole_->passMessageObject(QString(), QStringLiteral("app.isLaunched"));
}

void TodayViewController::requestUpdate()
{
    recentVC()->requestUpdate();
    markedVC()->requestUpdate();
}

void TodayViewController::updateUI()
{
    // The content's hidden state is read back from the tip, so exactly one of the two is visible.
    tipView_->setHidden(appRunning_);
    contentContainer_->setHidden(!tipView_->isHidden());
    qCDebug(lcWidget) << (tipView_->isHidden() ? "content shown" : "tip shown");
}

QRect TodayViewController::selectedFrame(const QPushButton* button) const
{
    // This is a 1-pixel line along the button's bottom edge at full width. A button at
    // (0,0,170,34) gives (0,33,170,1).
    const QRect b = button->geometry();
    return {b.x(), b.y() + b.height() - 1, b.width(), 1};
}

QRect TodayViewController::otherFrame(const QPushButton* button) const
{
    const QRect b = button->geometry();
    // This is a zero-width line at the button's horizontal centre on the same bottom row, so
    // animating to it shrinks the line toward the middle. The same button gives (85,33,0,1).
    return {b.x() + b.width() / 2, b.y() + b.height() - 1, 0, 1};
}

QGraphicsOpacityEffect* TodayViewController::opacityEffect(QWidget* view)
{
    // An existing effect is reused, and one is created only when absent. Repeated calls therefore
    // never replace an effect that an animation is driving.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    return effect;
}

double TodayViewController::opacityOf(const QWidget* view)
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(view->graphicsEffect());
    // A widget without an effect is drawn fully opaque, so the result is 1.0.
    return effect ? effect->opacity() : 1.0;
}

void TodayViewController::viewWillLayout()
{
    // A running switch or pulse places the lines itself.
    if (tabAnimation_) {
        return;
    }
    // This sets the resting state. The selected tab's line is at full width and its title at
    // opacity 1.0, while the other line is collapsed and its title at 0.4.
    const bool left = selectedIndex_ == 0;
    segmentAnimationView1_->setGeometry(left ? selectedFrame(leftButton_)
                                             : otherFrame(leftButton_));
    segmentAnimationView2_->setGeometry(left ? otherFrame(rightButton_)
                                             : selectedFrame(rightButton_));
    opacityEffect(leftButton_)->setOpacity(left ? selectedOpacity : otherOpacity);
    opacityEffect(rightButton_)->setOpacity(left ? otherOpacity : selectedOpacity);
}

void TodayViewController::pulse(QWidget* indicator, const QPushButton* button)
{
    // The pulse has two 150 ms steps. The line narrows to half the button width, centred, and then
    // widens back to the selected frame. For a button at x 0 with width 170, the narrow step ends
    // at x 42, width 85.
    const QRect b = button->geometry();
    const QRect now = indicator->geometry();
    auto* group = new QSequentialAnimationGroup(this);
    auto* narrow = new QPropertyAnimation(indicator, "geometry", group);
    narrow->setDuration(pulseHalfDurationMs);
    narrow->setEndValue(QRect(b.x() + b.width() / 4, now.y(), b.width() / 2, now.height()));
    auto* widen = new QPropertyAnimation(indicator, "geometry", group);
    widen->setDuration(pulseHalfDurationMs);
    widen->setEndValue(selectedFrame(button));
    group->addAnimation(narrow);
    group->addAnimation(widen);
    // tabAnimation_ is a QPointer. When DeleteWhenStopped deletes the group, it becomes null and
    // viewWillLayout resumes placing the lines.
    tabAnimation_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void TodayViewController::setSelectedIndex(qint64 index)
{
    // Only indices 0 and 1 exist. Any other value is ignored before any state changes.
    if (index != 0 && index != 1) {
        return;
    }
    // The page switches at once; only the lines and the titles animate.
    tabView_->setCurrentIndex(int(index));
    const bool left = index == 0;
    // A click on the already selected tab only pulses its line. Nothing is stored.
    if (index == selectedIndex_) {
        // A switch to this tab still running is let finish: stopped, it would leave the lines
        // and the titles half drawn. The pulse follows it.
        if (tabAnimation_ && switchAnimation_ == tabAnimation_) {
            pulseAfterSwitch_ = true;
            return;
        }
        // A running pulse is stopped, so the new pulse starts from wherever the line is now.
        if (tabAnimation_) {
            tabAnimation_->stop();
        }
        pulse(left ? segmentAnimationView1_ : segmentAnimationView2_,
              left ? leftButton_ : rightButton_);
        return;
    }
    // A queued pulse belonged to the previous target, so it is dropped.
    pulseAfterSwitch_ = false;
    if (tabAnimation_) {
        tabAnimation_->stop();
    }

    auto* group = new QParallelAnimationGroup(this);
    const auto animate = [group](QObject* target, const char* property, const QVariant& end) {
        auto* animation = new QPropertyAnimation(target, property, group);
        animation->setDuration(switchDurationMs);
        animation->setEndValue(end);
        group->addAnimation(animation);
    };
    animate(segmentAnimationView1_, "geometry",
            left ? selectedFrame(leftButton_) : otherFrame(leftButton_));
    animate(segmentAnimationView2_, "geometry",
            left ? otherFrame(rightButton_) : selectedFrame(rightButton_));
    animate(opacityEffect(leftButton_), "opacity", left ? selectedOpacity : otherOpacity);
    animate(opacityEffect(rightButton_), "opacity", left ? otherOpacity : selectedOpacity);
    // The indicator lines' own opacity is set immediately rather than animated.
    opacityEffect(segmentAnimationView1_)->setOpacity(left ? selectedOpacity : otherOpacity);
    opacityEffect(segmentAnimationView2_)->setOpacity(left ? otherOpacity : selectedOpacity);
    tabAnimation_ = group;
    // Marking this group as the switch lets a click on the new tab while it runs queue a pulse
    // instead of stopping it.
    switchAnimation_ = group;
    // The lambda captures this. The group is this controller's child, so it cannot outlive the
    // controller.
    connect(group, &QAbstractAnimation::finished, this, [this, left] {
        if (pulseAfterSwitch_) {
            pulseAfterSwitch_ = false;
            pulse(left ? segmentAnimationView1_ : segmentAnimationView2_,
                  left ? leftButton_ : rightButton_);
        }
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);

    // The index is stored and synced at once, so the selected tab is restored when the panel is
    // rebuilt.
    selectedIndex_ = index;
    defaults_->setValue(QLatin1String(WidgetDefaults::indexKey), selectedIndex_);
    defaults_->sync();
}

void TodayViewController::setHeight(double height)
{
    height_ = height;
    // The height is written as a float, which matches the toFloat read in storedHeight.
    defaults_->setValue(QLatin1String(WidgetDefaults::heightKey), float(height));
    defaults_->sync();
    updateHeighIfNeed();
}

void TodayViewController::updateHeighIfNeed()
{
    // A height of 0 means unset, and the constraint keeps its current value.
    if (height_ == 0) {
        return;
    }
    if (heightConstraint_.constant() != height_) {
        heightConstraint_.setConstant(height_);
    }
}

void TodayViewController::viewWillAppear()
{
    updateHeighIfNeed();
}

void TodayViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    viewWillAppear();
}

bool TodayViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Only geometry changes of the two tab buttons matter. The event is still passed on, so the
    // buttons handle it normally.
    if ((watched == leftButton_ || watched == rightButton_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        viewWillLayout();
    }
    return QWidget::eventFilter(watched, event);
}
