#pragma once

#include <QMargins>

#include <functional>

// What the panel's host tells the principal controller after an update request.
enum class NCUpdateResult { NewData = 0, NoData = 1, Failed = 2 };

// The principal controller's side of the panel host: the host asks it to update when the panel
// is shown, asks which margins it wants around its view, and begins and ends edit mode.
class NCWidgetProviding {
public:
    virtual ~NCWidgetProviding() = default;

    virtual void widgetPerformUpdateWithCompletionHandler(
        const std::function<void(NCUpdateResult)>& completionHandler) = 0;
    virtual QMargins widgetMarginInsetsForProposedMarginInsets(const QMargins& proposed) = 0;
    virtual bool widgetAllowsEditing() const { return false; }
    virtual void widgetDidBeginEditing() {}
    virtual void widgetDidEndEditing() {}
};
