#pragma once

#include <QByteArray>
#include <QString>

struct xcb_connection_t;

// The one X connection the platform layer uses: the application's own when it runs on xcb,
// otherwise a connection of ours opened on first use (none when there is no X display).
class X11Connection {
public:
    static xcb_connection_t* get();
    // The atom for `name` (0 when unknown and `create` is false, or without a connection).
    static quint32 atom(const char* name, bool create = false);
};
