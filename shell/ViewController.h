#pragma once

#include "store/ContentList.h"
#include "store/PBPasteboardItemObserver.h"

#include <QObject>

#include <memory>

class PBContentComparer;

// The main window's content controller. For now it carries the capture road: it owns the gate
// and turns each change of the pasteboard into stored records.
class ViewController final : public QObject,
                             public PBPasteboardItemObserver,
                             public std::enable_shared_from_this<ViewController> {
    Q_OBJECT
public:
    // The watcher keeps its observers alive, so controllers are always shared.
    static std::shared_ptr<ViewController> create();
    ~ViewController() override;

    // Creates the gate, registers with the shared watcher and asks the store for a full load
    // (which, on first use, starts the store).
    void viewDidLoad();

    // The capture road: one record per recognised item, stamped with the active application,
    // stored when the gate lets the batch through. Main thread.
    void pasteboardItemChanged(const QList<PasteboardItem>& items) override;

    // Window switching, asked for by the tray menu, the global shortcuts and reopen. Each
    // records which window was shown last and announces the request; the windows follow it.
    void showMainWindow();
    void showMiniWindow();
    // The window shown last comes back: the mini window if it was, else the main window.
    void handleReopenWindow();
    bool miniWindowShowing() const { return miniWindowShowing_; }

    PBContentComparer* comparer() const { return comparer_.get(); }
    void setComparer(std::unique_ptr<PBContentComparer> comparer);

signals:
    void mainWindowRequested();
    void miniWindowRequested();

private:
    ViewController();

    std::unique_ptr<PBContentComparer> comparer_;
    bool miniWindowShowing_ = false;
};
