#pragma once

#include <QIcon>
#include <QString>

#include <memory>

class QPainter;
class QPalette;
class QRect;

// An image object as views share it: images loaded by name are one object per name, so making
// one a template image makes it one wherever it is shown.
class Image {
public:
    explicit Image(QIcon icon, QString name = {});

    // The shared image of the resource ":/images/<name>.svg" (or .png); none when missing.
    static std::shared_ptr<Image> named(const QString& name);

    const QString& name() const { return name_; }
    const QIcon& icon() const { return icon_; }

    // A template image is a monochrome mask, tinted at paint time from the palette, so it
    // follows the control's state and the desktop's colours.
    bool isTemplate() const { return template_; }
    void setTemplate(bool isTemplate) { template_ = isTemplate; }

    // Draws the image into `rect`, scaled down proportionally and centred; a template image in
    // `tint`.
    void paint(QPainter& painter, const QRect& rect, const QColor& tint,
               QIcon::Mode mode = QIcon::Normal) const;

private:
    QIcon icon_;
    QString name_;
    bool template_ = false;
};

using ImagePtr = std::shared_ptr<Image>;
