#pragma once

#include "views/TableView.h"

#include <memory>

class CategoryItemViewController;

// A history list's row: owns the row's controller, whose view it hosts, and marks the
// selected row with the grid colour under its content.
class MyTableRowView final : public TableRowView {
    Q_OBJECT
public:
    explicit MyTableRowView(QWidget* parent = nullptr);
    ~MyTableRowView() override;

    CategoryItemViewController* contentVC() const { return contentVC_.get(); }
    void setContentVC(std::unique_ptr<CategoryItemViewController> contentVC);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<CategoryItemViewController> contentVC_;
};
