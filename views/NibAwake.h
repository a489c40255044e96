#pragma once

class QWidget;

// A view that finishes its set-up once its interface file has been loaded: the owner calls
// awakeFromNib(root) right after setupUi(), so properties set in the file are in place.
class NibAwakable {
public:
    virtual ~NibAwakable() = default;
    virtual void awakeFromNib() = 0;
};

// Wakes `root` and every widget below it that is a NibAwakable, parents first.
void awakeFromNib(QWidget* root);
