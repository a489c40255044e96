#pragma once

#include "views/Image.h"

#include <QWidget>

#include <functional>

class ImageView;
class QLabel;

// One entry of the main window's own tab bar: a template icon, a title and a count badge over
// a selection background. The inner views are built on first use; the selection background is
// always the lowest of them.
class TabItemView : public QWidget {
    Q_OBJECT
public:
    explicit TabItemView(QWidget* parent = nullptr);

    // Shown as a template image: the tab keeps a template copy, the caller's image is unchanged.
    ImagePtr icon() const { return icon_; }
    void setIcon(const ImagePtr& icon);
    QString title() const { return title_; }
    void setTitle(const QString& title);
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    // Shown as plain decimal digits, without grouping; "0" for zero.
    qint64 count() const { return count_; }
    void setCount(qint64 count);
    // Run on every mouse press, after the view's own handling of it.
    void setClickBlock(std::function<void()> block) { clickBlock_ = std::move(block); }

    // Builds the selection background if it does not exist yet.
    void checkEffectView();
    ImageView* imageView();
    QLabel* textField();
    QLabel* countField();
    QWidget* effectView() const { return effectView_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    ImagePtr icon_;
    QString title_;
    bool selected_ = false;
    qint64 count_ = 0;
    std::function<void()> clickBlock_;
    ImageView* imageView_ = nullptr;
    QLabel* textField_ = nullptr;
    QLabel* countField_ = nullptr;
    QWidget* effectView_ = nullptr;
};
