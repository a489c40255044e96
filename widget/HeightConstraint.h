#pragma once

#include <QPointer>
#include <QWidget>

// The height of a view, held as a constant in points the way a layout constraint holds it.
class HeightConstraint {
public:
    explicit HeightConstraint(QWidget* view) : view_(view) {}

    double constant() const { return constant_; }
    void setConstant(double constant);

private:
    QPointer<QWidget> view_;
    double constant_ = 0;
};
