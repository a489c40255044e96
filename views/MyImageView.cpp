/*
 * Marks the image present at wake-up, if any, as a template and repaints.
 */
#include "views/MyImageView.h"

void MyImageView::awakeFromNib()
{
    if (image()) {
        image()->setTemplate(true);
        update();
    }
}
