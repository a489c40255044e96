#pragma once

#include "views/NibAwake.h"

#include <QWidget>

class QLabel;

// The placeholder a list shows in place of its table while it has nothing to show: a title
// ("No Record", or "No Result" for a search) above the hint that capture is automatic. Its two
// text fields carry the tags 1 (title) and 2 (hint).
class EmptyView : public QWidget, public NibAwakable {
    Q_OBJECT
public:
    explicit EmptyView(QWidget* parent = nullptr);

    void awakeFromNib() override;

    bool forSearch() const { return forSearch_; }
    void setForSearch(bool forSearch);

    // The text field with that tag, or none.
    QLabel* viewWithTag(int tag) const;

private:
    bool forSearch_ = false;
};
