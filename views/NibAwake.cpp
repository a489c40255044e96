/*
 * Wakes each NibAwakable widget recursively, each one before its direct children; a null root does
 * nothing.
 */
#include "views/NibAwake.h"

#include <QWidget>

void awakeFromNib(QWidget* root)
{
    if (!root) {
        return;
    }
    if (auto* awakable = dynamic_cast<NibAwakable*>(root)) {
        awakable->awakeFromNib();
    }
    const auto children = root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        awakeFromNib(child);
    }
}
