#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPolygonF>
#include <QWidget>

// A stroked path drawn over its parent, of which the part from its start up to `strokeEnd`
// (0 to 1, by length) shows; animating `strokeEnd` draws the path as if by a pen.
class ShapeLayer final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal strokeEnd READ strokeEnd WRITE setStrokeEnd)
public:
    explicit ShapeLayer(QWidget* parent);

    const QPainterPath& path() const { return path_; }
    void setPath(const QPainterPath& path);
    void setStrokeColor(const QColor& color) { strokeColor_ = color; }
    QColor strokeColor() const { return strokeColor_; }
    void setLineWidth(qreal width) { lineWidth_ = width; }
    void setLineCap(Qt::PenCapStyle cap) { lineCap_ = cap; }
    void setLineJoin(Qt::PenJoinStyle join) { lineJoin_ = join; }

    qreal strokeEnd() const { return strokeEnd_; }
    void setStrokeEnd(qreal strokeEnd);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPainterPath path_;
    QList<QPolygonF> polylines_; // the path flattened, for drawing a part of it
    qreal length_ = 0;
    QColor strokeColor_;
    qreal lineWidth_ = 1;
    Qt::PenCapStyle lineCap_ = Qt::FlatCap;
    Qt::PenJoinStyle lineJoin_ = Qt::MiterJoin;
    qreal strokeEnd_ = 1;
};
