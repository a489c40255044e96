#pragma once

#include "views/Image.h"

#include <QAbstractButton>

// A borderless button that shows an image (a template image tinted from the palette) and an
// optional title; highlighted, it draws a soft background behind them. The base of the image
// buttons of the small views.
class ImageButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString imageName READ imageName WRITE setImageName)
public:
    explicit ImageButton(QWidget* parent = nullptr);

    ImagePtr image() const { return image_; }
    // With useTemplateImage, the image is made a template image first.
    void setImage(ImagePtr image);
    // For interface files: the shared image of that name.
    QString imageName() const;
    void setImageName(const QString& name) { setImage(Image::named(name)); }

    QString title() const { return text(); }
    virtual void setTitle(const QString& title) { setText(title); }

    bool useTemplateImage() const { return useTemplateImage_; }
    // Sets useTemplateImage and makes the current image a template image, or a plain one.
    void adoptTemplateImages(bool use);

    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ImagePtr image_;
    bool useTemplateImage_ = false;
    bool highlighted_ = false;
};
