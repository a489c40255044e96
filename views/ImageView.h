#pragma once

#include "views/Image.h"

#include <QWidget>

// Shows one image, scaled down proportionally to fit and centred; a template image in the
// palette's text colour.
class ImageView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString imageName READ imageName WRITE setImageName)
public:
    explicit ImageView(QWidget* parent = nullptr);

    ImagePtr image() const { return image_; }
    void setImage(ImagePtr image);
    QString imageName() const { return image_ ? image_->name() : QString(); }
    void setImageName(const QString& name) { setImage(Image::named(name)); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ImagePtr image_;
};
