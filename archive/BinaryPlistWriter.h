#pragma once

#include "archive/PlistValue.h"

#include <QByteArray>

// Writes a property list as a binary plist ("bplist00") the way Foundation's reader expects
// it: smallest integer, offset and reference sizes, ASCII strings only when the whole string
// is ASCII, doubles as 8-byte reals, equal scalars stored once.
class BinaryPlistWriter {
public:
    static QByteArray write(const PlistValue& root);
};
