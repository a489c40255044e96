/*
 * Chooses a display size for an icon from the sizes its representations report, in list order.
 */
#include "store/ContentImage.h"

void ContentImage::getBiggestImage()
{
    for (const QSize& representation : icon.availableSizes()) {
        if (representation.width() == 0) {
            break;
        }
        if (representation.width() > 128) {
            size = QSizeF(representation);
            return;
        }
    }
    size = QSizeF(128, 128);
}
