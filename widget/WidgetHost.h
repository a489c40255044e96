#pragma once

#include <QPointer>
#include <QWidget>

class NCWidgetProviding;
class QPushButton;
class QVBoxLayout;

// The panel window, in the role of the desktop's widget host: it shows the principal
// controller's view with the margins the controller asks for, asks it to update each time the
// panel comes into view, and offers an edit toggle in its own bar when the controller allows
// editing.
class WidgetHost final : public QWidget {
    Q_OBJECT
public:
    // Margins the host proposes around the controller's view.
    static constexpr int proposedMargin = 8;

    // `view` is the controller's view; `provider` is the same controller. The host takes the
    // view as its child.
    WidgetHost(QWidget* view, NCWidgetProviding* provider, QWidget* parent = nullptr);

    QPushButton* editButton() const { return editButton_; }
    bool isEditing() const { return editing_; }
    void setEditing(bool editing);

    // How many update requests the host has made.
    int updateRequests() const { return updateRequests_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void requestUpdate();

    QPointer<QWidget> view_;
    NCWidgetProviding* provider_;
    QPointer<QPushButton> editButton_;
    bool editing_ = false;
    int updateRequests_ = 0;
};
