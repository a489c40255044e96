/*
 * Shows the first strokeEnd fraction, by length, of a stroked path. setPath flattens the path into
 * polylines and totals their length. paintEvent walks the segments in order until that fraction of
 * the total is used, cutting the last segment partway. The layer ignores the mouse and covers its
 * parent's rect as it is at construction.
 */
#include "views/ShapeLayer.h"

#include <QLineF>
#include <QPainter>
#include <QTransform>

namespace {
// Flatten finely enough for a smooth curve at high pixel densities.
constexpr qreal kFlatteningScale = 8;
} // namespace

ShapeLayer::ShapeLayer(QWidget* parent) : QWidget(parent)
{
    // Presses pass through to the widgets beneath the drawing.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent) {
        setGeometry(parent->rect());
    }
}

void ShapeLayer::setPath(const QPainterPath& path)
{
    path_ = path;
    polylines_.clear();
    length_ = 0;
    const QTransform up = QTransform::fromScale(kFlatteningScale, kFlatteningScale);
    const QTransform down = QTransform::fromScale(1 / kFlatteningScale, 1 / kFlatteningScale);
    const auto subpaths = path.toSubpathPolygons(up);
    for (const QPolygonF& fine : subpaths) {
        QPolygonF polyline = down.map(fine);
        for (qsizetype i = 1; i < polyline.size(); ++i) {
            // The length is summed at the path's own scale, after scaling back down.
            length_ += QLineF(polyline[i - 1], polyline[i]).length();
        }
        polylines_.append(polyline);
    }
    update();
}

void ShapeLayer::setStrokeEnd(qreal strokeEnd)
{
    // Values outside 0 to 1 are clamped, so 1.5 draws the whole path.
    strokeEnd_ = std::clamp<qreal>(strokeEnd, 0, 1);
    update();
}

void ShapeLayer::paintEvent(QPaintEvent*)
{
    if (strokeEnd_ <= 0 || length_ <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(strokeColor_, lineWidth_, Qt::SolidLine, lineCap_, lineJoin_));
    painter.setBrush(Qt::NoBrush);
    // For example, a length of 200 and strokeEnd 0.25 leave 50 to draw. Segments of 30 and 40 give
    // the first whole and the second cut at 20 / 40 = 0.5.
    qreal remaining = strokeEnd_ * length_;
    for (const QPolygonF& polyline : polylines_) {
        // Subpaths are drawn in order; once the budget is spent, the later ones are skipped.
        if (remaining <= 0 || polyline.isEmpty()) {
            break;
        }
        QPolygonF part{polyline.first()};
        for (qsizetype i = 1; i < polyline.size() && remaining > 0; ++i) {
            const QLineF segment(polyline[i - 1], polyline[i]);
            if (segment.length() <= remaining) {
                part.append(polyline[i]);
                remaining -= segment.length();
            } else {
                part.append(segment.pointAt(remaining / segment.length()));
                remaining = 0;
            }
        }
        painter.drawPolyline(part);
    }
}
