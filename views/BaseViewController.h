#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// The part of a window a controller manages: its view is made on first use (loadView, then
// viewDidLoad) and told each time it is about to be shown (viewWillAppear). The controller owns
// its view; a view destroyed with its parent widget is simply gone. Main thread only.
class BaseViewController : public QObject {
    Q_OBJECT
public:
    explicit BaseViewController(QObject* parent = nullptr);
    ~BaseViewController() override;

    // The view, loaded on the first call.
    QWidget* view();
    bool isViewLoaded() const { return !view_.isNull(); }

    void addChildViewController(BaseViewController* child);
    void removeFromParentViewController();
    const QList<BaseViewController*>& childViewControllers() const { return children_; }
    BaseViewController* parentViewController() const { return parent_; }

protected:
    // Makes the view; the default is a plain widget.
    virtual QWidget* loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> view_;
    QPointer<BaseViewController> parent_;
    QList<BaseViewController*> children_;
};
