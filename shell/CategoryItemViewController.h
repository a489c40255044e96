#pragma once

#include "core/Subscription.h"
#include "shell/RowIconLoader.h"
#include "store/ContentList.h"
#include "views/BaseViewController.h"

#include <memory>

class ImageView;
class QLabel;
class TemplateButton;
class TrackingArea;

namespace Ui {
class CategoryItemViewController;
}

// One row of a history list: the record's icon, one-line text and relative capture time (moved
// on at every tick of the clock), its mark in a bookmark button, on hover the buttons to mark
// and (for files and links) to open it, and the copy confirmation when the list copied it.
class CategoryItemViewController final : public BaseViewController {
    Q_OBJECT
public:
    explicit CategoryItemViewController(QObject* parent = nullptr);
    ~CategoryItemViewController() override;

    const ContentPtr& content() const { return content_; }
    void setContent(ContentPtr content);

    // Plays the copy confirmation over the row.
    void startAnimation();

    void updateObserver();
    void updateTracking();
    void updateUI();
    void updateTimeString();

    void onBookmarkButton();
    void onOpenButton();

    // Interface outlets: none before the view has loaded.
    ImageView* iconView() const;
    QLabel* detailLabel() const;
    TemplateButton* bookmarkButton() const;
    QLabel* timeLabel() const;
    TemplateButton* openButton() const;
    QWidget* animationContainer() const;
    TrackingArea* trackingArea() const { return trackingArea_.get(); }

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mouseEntered();
    void mouseExited();
    void showIcon();
    void showDetail();
    void elideDetail();

    std::unique_ptr<Ui::CategoryItemViewController> ui_;
    ContentPtr content_;
    QString detailText_; // the one-line text before eliding
    std::unique_ptr<TrackingArea> trackingArea_;
    Subscription markedDisposable_;
    Subscription tick_;
    RowIconLoader::Ticket iconTicket_; // the icon being decoded for this row
};
