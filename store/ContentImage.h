#pragma once

#include <QIcon>
#include <QSizeF>

// An icon with its representations and the size it is shown at (in points).
struct ContentImage {
    QIcon icon;
    QSizeF size;
    bool isNull() const { return icon.isNull(); }

    // Gives the image the size of its first representation wider than 128 points; 128 by 128
    // when a representation of width 0 comes first or none is wider.
    void getBiggestImage();
};
