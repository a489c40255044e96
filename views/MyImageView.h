#pragma once

#include "views/ImageView.h"
#include "views/NibAwake.h"

// An image view whose image from the interface file becomes a template image; images set later
// are left as they are.
class MyImageView : public ImageView, public NibAwakable {
    Q_OBJECT
public:
    using ImageView::ImageView;
    void awakeFromNib() override;
};
