#pragma once

#include "platform/linux/MimeTypeMapping.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>

#include <xcb/xcb.h>

#include <vector>

// Serves one content as the owner of CLIPBOARD on the clipboard thread's own X connection:
// TARGETS, TIMESTAMP and every MIME type of the content (text also as UTF8_STRING, STRING and
// TEXT); data larger than one request goes out in INCR chunks. Every answer is sent from the
// event that asks for it, so a slow reader never holds the thread.
class X11ClipboardServer {
public:
    X11ClipboardServer(xcb_connection_t* connection, xcb_window_t window);

    // Takes CLIPBOARD with `entries` (MIME types and bytes, in offer order).
    void own(QList<std::pair<QString, QByteArray>> entries);
    // Forgets the content: another application owns CLIPBOARD now.
    void release();
    bool owns() const { return owns_; }
    // The server's time of our ownership, as the selection-owner event reports it.
    void setOwnedSince(xcb_timestamp_t time) { since_ = time; }

    // Answers a request for CLIPBOARD; false when it is not ours to answer.
    bool handleRequest(const xcb_selection_request_event_t& request);
    // Sends the next chunk of an INCR transfer whose property the reader deleted.
    bool handlePropertyNotify(const xcb_property_notify_event_t& event);

    // Tells the requestor that its data are in `property`, or refused (XCB_ATOM_NONE).
    static void answer(xcb_connection_t* connection, const xcb_selection_request_event_t& request,
                       xcb_atom_t property);

private:
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        QByteArray data;
        qsizetype sent = 0;
        QDeadlineTimer expires;
    };

    xcb_atom_t atom(const QByteArray& name);
    std::optional<QByteArray> dataFor(xcb_atom_t target, xcb_atom_t* type);
    void reply(const xcb_selection_request_event_t& request, xcb_atom_t property)
    {
        answer(connection_, request, property);
    }
    void sendChunk(Transfer& transfer);

    xcb_connection_t* connection_;
    xcb_window_t window_;
    QHash<QByteArray, xcb_atom_t> atoms_;
    QList<std::pair<QString, QByteArray>> entries_;
    bool owns_ = false;
    xcb_timestamp_t since_ = XCB_CURRENT_TIME;
    qsizetype chunk_ = 0;
    std::vector<Transfer> transfers_;
};
