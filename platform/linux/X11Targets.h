#pragma once

#include <QByteArray>
#include <QStringList>

// The names of the targets an X selection owner offers, from the raw TARGETS reply (an array of
// atoms), looked up on the application's X connection. Qt folds some targets into others
// (text/x-moz-url into text/uri-list), so the pasteboard asks for the real names.
class X11Targets {
public:
    // Empty when not on X11 or the reply holds no atoms.
    static QStringList names(const QByteArray& targetsReply);
};
