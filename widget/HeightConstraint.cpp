/*
 * Stores a height constant and, when it is finite, applies it rounded and clamped as the view's
 * fixed height, so 30.6 gives 31 and -5 gives 0.
 */
#include "widget/HeightConstraint.h"

#include <cmath>

void HeightConstraint::setConstant(double constant)
{
    constant_ = constant;
    if (view_ && std::isfinite(constant)) {
        view_->setFixedHeight(int(std::lround(qBound(0.0, constant, double(QWIDGETSIZE_MAX)))));
    }
}
