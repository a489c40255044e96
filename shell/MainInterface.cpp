/*
 * Builds the main window, puts the content view controller's view in it edge to edge and hands the
 * window to its controller. It then watches paint events across the application to log two
 * start-up moments: the first frame showing the loading spinner, and the first frame of this
 * window after the tabs are built. Each moment is logged once. The filter is removed after the
 * tabs frame or in the destructor.
 */
#include "shell/MainInterface.h"

#include "core/Log.h"
#include "shell/ProgressIndicator.h"
#include "shell/ViewController.h"
#include "shell/WindowController.h"
#include "views/MyWindow.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

MainInterface::MainInterface() : window_(std::make_unique<MyWindow>())
{
    window_->setObjectName(QStringLiteral("MainWindow"));
    window_->setWindowTitle(QStringLiteral("Quillbox"));
    window_->setMinimumSize(720, 440);
    window_->resize(960, 620);

    content_ = ViewController::create();
    // Until the tabsBuilt signal sets this, no paint counts as the tabs frame.
    connect(content_.get(), &ViewController::tabsBuilt, this, [this] { tabsBuilt_ = true; });
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_->view());

    windowController_ = new MainWindowController(window_.get());
    windowController_->windowDidLoad();
    // The filter is set on the whole application so that paints of every child widget are seen,
    // not just the window's own.
    qApp->installEventFilter(this);
}

MainInterface::~MainInterface()
{
    qApp->removeEventFilter(this);
    content_.reset();
    window_.reset();
}

QWidget* MainInterface::window() const
{
    return window_.get();
}

bool MainInterface::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        // The spinner frame counts only a paint of the loading view itself; the tabs frame counts
        // a paint of any widget in this window, once tabsBuilt_ is set.
        if (!spinnerFrameLogged_ && widget == content_->loadingView()) {
            spinnerFrameLogged_ = true;
            // Once the frame that holds this paint has gone to the screen.
            QTimer::singleShot(0, this, [this] { logFrame(false); });
        } else if (tabsBuilt_ && !tabsFrameLogged_ && widget->window() == window_.get()) {
            tabsFrameLogged_ = true;
            // Posted like the spinner's, so the line is logged after the frame holding this paint
            // has been flushed.
            QTimer::singleShot(0, this, [this] { logFrame(true); });
        }
    }
    // It never swallows an event: it only observes.
    return QObject::eventFilter(watched, event);
}

void MainInterface::logFrame(bool tabs)
{
    if (tabs) {
        qCDebug(lcShell, "main window: first frame with the tabs and Recents");
        // Nothing is left to log, so the filter stops adding work to every event in the
        // application.
        qApp->removeEventFilter(this);
    } else {
        qCDebug(lcShell, "main window: first frame with the spinner");
    }
}
