/*
 * Wraps a controller's view in a window that has a title bar with an edit toggle, and turns each
 * time the window comes into view into an update request to the provider. The constructor builds
 * the bar, asks the provider for the holder's margins and sizes the window to fit its content.
 * setEditing passes toggles on as begin-editing and end-editing calls. showEvent and changeEvent
 * both lead to requestUpdate.
 */
#include "widget/WidgetHost.h"

#include "widget/NCWidgetProviding.h"
#include "widget/WidgetLog.h"
#include "widget/WidgetMetrics.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

WidgetHost::WidgetHost(QWidget* view, NCWidgetProviding* provider, QWidget* parent)
    : QWidget(parent), view_(view), provider_(provider)
{
    setWindowTitle(tr("Quillbox Widget"));
    setObjectName(QStringLiteral("WidgetHost"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window follows the height the controller gives its view.
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("hostBar"));
    bar->setFixedHeight(WidgetMetrics::hostBarHeight);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 0, 6, 0);
    auto* title = new QLabel(tr("Quillbox"), bar);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    barLayout->addWidget(title);
    barLayout->addStretch();
    editButton_ = new QPushButton(tr("Edit"), bar);
    editButton_->setObjectName(QStringLiteral("editButton"));
    editButton_->setFlat(true);
    editButton_->setFocusPolicy(Qt::NoFocus);
    // The toggle is hidden when there is no provider or the provider refuses editing. setEditing
    // checks the same condition.
    editButton_->setVisible(provider_ && provider_->widgetAllowsEditing());
    barLayout->addWidget(editButton_);
    layout->addWidget(bar);
    connect(editButton_, &QPushButton::clicked, this, [this] { setEditing(!editing_); });

    auto* holder = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(holder);
    const QMargins proposed(proposedMargin, proposedMargin, proposedMargin, proposedMargin);
    // Without a provider, the proposed 8-pixel margins are used as they are.
    holderLayout->setContentsMargins(
        provider_ ? provider_->widgetMarginInsetsForProposedMarginInsets(proposed) : proposed);
    holderLayout->setSpacing(0);
    // Its greatest height too comes from the view, so a lower view makes a lower window.
    holderLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    if (view_) {
        holderLayout->addWidget(view_);
    }
    layout->addWidget(holder);

    // The width starts at 340, and the height is whatever the bar and the view ask for at this
    // point.
    resize(WidgetMetrics::panelWidth, sizeHint().height());
}

void WidgetHost::setEditing(bool editing)
{
    // A request for the current state and a provider that disallows editing are both ignored, so
    // begin and end calls always alternate.
    if (editing == editing_ || !provider_ || !provider_->widgetAllowsEditing()) {
        return;
    }
    editing_ = editing;
    editButton_->setText(editing_ ? tr("Done") : tr("Edit"));
    if (editing_) {
        provider_->widgetDidBeginEditing();
    } else {
        provider_->widgetDidEndEditing();
    }
}

void WidgetHost::requestUpdate()
{
    if (!provider_) {
        return;
    }
    // The count rises for every request, although the answer only reaches the debug log.
    ++updateRequests_;
    provider_->widgetPerformUpdateWithCompletionHandler([](NCUpdateResult result) {
        qCDebug(lcWidget) << "update request answered" << int(result);
    });
}

void WidgetHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system. Only shows caused by the program count here,
    // and un-minimising is handled in changeEvent.
    if (!event->spontaneous()) {
        requestUpdate();
    }
}

void WidgetHost::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Coming back from the taskbar counts as being shown again.
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized)) {
            requestUpdate();
        }
    }
}
