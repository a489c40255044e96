/*
 * Builds the mini window, its controller and its content. The content's view is laid in edge to
 * edge, and the window is sized to that view's size from its form. The controller's windowDidLoad
 * runs last, once the window is complete.
 */
#include "shell/MiniStoryboard.h"

#include "shell/MiniViewController.h"
#include "shell/WindowController.h"
#include "views/MyWindow.h"

#include <QVBoxLayout>

MiniStoryboard::MiniStoryboard()
    : window_(std::make_unique<MyWindow>()),
      windowController_(new MiniWindowController(window_.get())),
      content_(std::make_unique<MiniViewController>())
{
    window_->setObjectName(QStringLiteral("MiniWindow"));
    window_->setWindowTitle(MiniViewController::tr("Quillbox Mini"));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_->view());
    window_->resize(content_->view()->size());
    windowController_->windowDidLoad();
}

MiniStoryboard::~MiniStoryboard()
{
    // The content goes first, while the window it saves its frame from still exists.
    content_.reset();
}
