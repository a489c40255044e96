/*
 * After its interface file loads, the button marks its current image, and every image set on it
 * later, as a template image.
 */
#include "views/TemplateButton.h"

void TemplateButton::awakeFromNib()
{
    useTemplateImage_ = true;
    if (image()) {
        image()->setTemplate(true);
        update();
    }
}

void TemplateButton::setImage(ImagePtr image)
{
    if (useTemplateImage_ && image) {
        image->setTemplate(true);
    }
    ImageButton::setImage(std::move(image));
}
