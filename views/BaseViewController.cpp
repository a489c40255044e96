/*
 * Makes a controller's view on first use and keeps a two-way link between parent and child
 * controllers. view() builds the widget through loadView, installs this controller as its event
 * filter and calls viewDidLoad once; the filter then turns each Show event of the view into
 * viewWillAppear. addChildViewController and removeFromParentViewController keep the parent's list
 * and the child's back pointer in step, and the destructor undoes both directions before it
 * deletes the view.
 */
#include "views/BaseViewController.h"

#include <QCoreApplication>
#include <QEvent>

BaseViewController::BaseViewController(QObject* parent) : QObject(parent) {}

BaseViewController::~BaseViewController()
{
    removeFromParentViewController();
    // Children are only cut loose, not deleted, so a child's later removeFromParentViewController
    // finds no parent to touch.
    for (BaseViewController* child : std::as_const(children_)) {
        child->parent_.clear();
    }
    // A controller that outlives the application (a process-wide one, freed at exit) leaves
    // its view alone: widgets cannot be destroyed once the application has gone.
    if (QCoreApplication::instance()) {
        delete view_.data();
    }
}

QWidget* BaseViewController::view()
{
    if (!view_) {
        view_ = loadView();
        view_->installEventFilter(this);
        viewDidLoad();
    }
    return view_;
}

QWidget* BaseViewController::loadView()
{
    return new QWidget;
}

void BaseViewController::addChildViewController(BaseViewController* child)
{
    // Adding a child its parent already holds does nothing, so no child appears twice in the list.
    if (!child || child->parent_ == this) {
        return;
    }
    // A child moving from another parent is taken out of that parent's list first.
    child->removeFromParentViewController();
    child->parent_ = this;
    children_.append(child);
}

void BaseViewController::removeFromParentViewController()
{
    if (parent_) {
        parent_->children_.removeOne(this);
    }
    parent_.clear();
}

bool BaseViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::Show) {
        viewWillAppear();
    }
    return QObject::eventFilter(watched, event);
}
