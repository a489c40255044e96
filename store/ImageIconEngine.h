#pragma once

#include <QIconEngine>
#include <QImage>

// An icon drawn from one decoded image. Unlike a pixmap icon it can be made on any thread:
// pixmaps are only produced when the icon is painted.
class ImageIconEngine final : public QIconEngine {
public:
    explicit ImageIconEngine(QImage image);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

private:
    QImage image_;
};
