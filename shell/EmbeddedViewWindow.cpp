#include "shell/EmbeddedViewWindow.h"

#include "core/Log.h"
#include "core/MainQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

EmbeddedViewWindow::EmbeddedViewWindow(QWidget* view, QWidget* parent)
    : window_(std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint))
{
    QB_ASSERT_MAIN_THREAD();
    window_->setObjectName(QStringLiteral("EmbeddedViewWindow"));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // The native window is made now, while the view's OpenGL child decides its kind.
    window_->winId();
    if (window_->windowHandle()->surfaceType() != QSurface::OpenGLSurface) {
        qCWarning(lcShell, "the embedded view's window is not made for OpenGL");
    }
    frame_ = QWidget::createWindowContainer(window_->windowHandle(), parent);
    frame_->setObjectName(QStringLiteral("EmbeddedViewFrame"));
    frame_->hide();
    QCoreApplication::instance()->installEventFilter(this);
}

EmbeddedViewWindow::~EmbeddedViewWindow()
{
    QCoreApplication::instance()->removeEventFilter(this);
    // The frame would end the window out from under its widget.
    window_.reset();
    delete frame_.data();
}

bool EmbeddedViewWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The window takes the frame's size before the frame shows it: a top-level widget shown
    // without a size of its own takes its size hint, and the frame would not correct it.
    if (watched == frame_ && window_ &&
        (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
        window_->resize(frame_->size());
    }
    // The quit closes every window on show and gives up when one stays: an embedded window
    // cannot be closed by itself (Qt refuses to close a child window), so it leaves the screen
    // first, as the window around it will.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && frame_) {
        frame_->hide();
    }
    return QObject::eventFilter(watched, event);
}
