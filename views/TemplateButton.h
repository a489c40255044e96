#pragma once

#include "views/ImageButton.h"
#include "views/NibAwake.h"

// A button whose images become template images once it has woken from its interface file.
class TemplateButton : public ImageButton, public NibAwakable {
    Q_OBJECT
public:
    using ImageButton::ImageButton;

    void awakeFromNib() override { adoptTemplateImages(true); }
};
