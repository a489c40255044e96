#pragma once

#include "core/Subscription.h"
#include "widget/HeightConstraint.h"
#include "widget/NCWidgetProviding.h"

#include <QAbstractAnimation>
#include <QColor>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include <memory>

class ExtSettingsViewController;
class ListViewController;
class QGraphicsOpacityEffect;
class QSettings;
class Wormhole;

// The panel's principal controller: the "Recents" and "Marked" lists under two tab buttons
// while the application runs, the launch tip while it does not, the height setting in edit
// mode. It keeps the selected tab and the height in the widget's own settings. Main thread.
class TodayViewController final : public QWidget, public NCWidgetProviding {
    Q_OBJECT
public:
    static constexpr double defaultHeight = 460;
    static constexpr double heightStep = 10;
    static constexpr double leastHeight = 160;
    static constexpr int switchDurationMs = 250;
    static constexpr int pulseHalfDurationMs = 150;
    static constexpr double selectedOpacity = 1.0;
    static constexpr double otherOpacity = 0.4;

    explicit TodayViewController(QWidget* parent = nullptr);
    ~TodayViewController() override;

    // The host's calls.
    void widgetPerformUpdateWithCompletionHandler(
        const std::function<void(NCUpdateResult)>& completionHandler) override;
    QMargins widgetMarginInsetsForProposedMarginInsets(const QMargins& proposed) override;
    bool widgetAllowsEditing() const override { return true; }
    void widgetDidBeginEditing() override;
    void widgetDidEndEditing() override;

    // Actions of the interface.
    void onLeftButton() { setSelectedIndex(0); }
    void onRightButton() { setSelectedIndex(1); }
    void onLaunch();

    void checkAppRunning();
    void requestUpdate();
    void updateUI();
    void setSelectedIndex(qint64 index);
    void setHeight(double height);
    void updateHeighIfNeed();

    ListViewController* recentVC();
    ListViewController* markedVC();
    ExtSettingsViewController* settingVC();

    bool appRunning() const { return appRunning_; }
    qint64 selectedIndex() const { return selectedIndex_; }
    double height() const { return height_; }
    const std::shared_ptr<Wormhole>& wormhole() const { return wormhole_; }

    QWidget* tipView() const { return tipView_; }
    QLabel* tipLabel() const { return tipLabel_; }
    QPushButton* lanchButton() const { return lanchButton_; }
    QWidget* contentContainer() const { return contentContainer_; }
    QStackedWidget* tabView() const { return tabView_; }
    QPushButton* leftButton() const { return leftButton_; }
    QPushButton* rightButton() const { return rightButton_; }
    QWidget* segmentAnimationView1() const { return segmentAnimationView1_; }
    QWidget* segmentAnimationView2() const { return segmentAnimationView2_; }
    const HeightConstraint& heightConstraint() const { return heightConstraint_; }
    // The opacity a tab button or indicator is drawn with now.
    static double opacityOf(const QWidget* view);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidLoad();
    void viewWillLayout();
    void viewWillAppear();
    void makeView();
    QRect selectedFrame(const QPushButton* button) const;
    QRect otherFrame(const QPushButton* button) const;
    QGraphicsOpacityEffect* opacityEffect(QWidget* view);
    void pulse(QWidget* indicator, const QPushButton* button);

    std::unique_ptr<QSettings> defaults_;
    std::shared_ptr<Wormhole> wormhole_;
    Subscription applicationEnd_;
    QPointer<ListViewController> recentVC_;
    QPointer<ListViewController> markedVC_;
    QPointer<ExtSettingsViewController> settingVC_;
    bool appRunning_ = false;
    qint64 selectedIndex_ = 0;
    double height_ = 0;
    QColor colour_;

    QPointer<QGridLayout> layout_;
    QPointer<QWidget> tipView_;
    QPointer<QLabel> tipLabel_;
    QPointer<QPushButton> lanchButton_;
    QPointer<QWidget> contentContainer_;
    QPointer<QWidget> tabBar_;
    QPointer<QStackedWidget> tabView_;
    QPointer<QPushButton> leftButton_;
    QPointer<QPushButton> rightButton_;
    QPointer<QWidget> segmentAnimationView1_;
    QPointer<QWidget> segmentAnimationView2_;
    HeightConstraint heightConstraint_;
    QPointer<QAbstractAnimation> tabAnimation_;
    // The running switch between the tabs, when `tabAnimation_` is one.
    QPointer<QAbstractAnimation> switchAnimation_;
    // A click on the selected tab came while the switch to it ran.
    bool pulseAfterSwitch_ = false;
};
