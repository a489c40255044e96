#include "platform/linux/X11ClipboardServer.h"

#include "core/Log.h"

#include <cstdlib>
#include <memory>

namespace {

// A reader that stops taking chunks is given up after this long.
constexpr int kTransferTimeoutMs = 10000;
// INCR chunks are at most this large, so one transfer never floods the connection.
constexpr qsizetype kMaxChunk = 256 * 1024;

bool isText(const QString& mime)
{
    return mime.compare(QLatin1String("text/plain"), Qt::CaseInsensitive) == 0 ||
           mime.startsWith(QLatin1String("text/plain;charset=utf"), Qt::CaseInsensitive);
}

} // namespace

X11ClipboardServer::X11ClipboardServer(xcb_connection_t* connection, xcb_window_t window)
    : connection_(connection), window_(window)
{
    // Room for the request header; the server's limit counts 4-byte units.
    const qsizetype maximum = qsizetype(xcb_get_maximum_request_length(connection_)) * 4 - 64;
    chunk_ = std::min(maximum, kMaxChunk);
}

xcb_atom_t X11ClipboardServer::atom(const QByteArray& name)
{
    if (const auto found = atoms_.constFind(name); found != atoms_.constEnd()) {
        return *found;
    }
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection_,
                              xcb_intern_atom(connection_, 0, uint16_t(name.size()), name.data()),
                              nullptr),
        &std::free);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    atoms_.insert(name, result);
    return result;
}

void X11ClipboardServer::own(QList<std::pair<QString, QByteArray>> entries)
{
    entries_ = std::move(entries);
    owns_ = true;
    since_ = XCB_CURRENT_TIME;
    xcb_set_selection_owner(connection_, window_, atom("CLIPBOARD"), XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

void X11ClipboardServer::release()
{
    owns_ = false;
    entries_.clear();
    // Transfers already started still finish: their reader asked while we owned it.
}

std::optional<QByteArray> X11ClipboardServer::dataFor(xcb_atom_t target, xcb_atom_t* type)
{
    *type = target;
    for (const auto& [mime, bytes] : entries_) {
        if (atom(mime.toLatin1()) == target) {
            return bytes;
        }
    }
    const bool legacyText =
        target == atom("UTF8_STRING") || target == atom("TEXT") || target == XCB_ATOM_STRING;
    if (!legacyText) {
        return std::nullopt;
    }
    for (const auto& [mime, bytes] : entries_) {
        if (!isText(mime)) {
            continue;
        }
        if (target == XCB_ATOM_STRING) {
            return QString::fromUtf8(bytes).toLatin1();
        }
        *type = atom("UTF8_STRING");
        return bytes;
    }
    return std::nullopt;
}

bool X11ClipboardServer::handleRequest(const xcb_selection_request_event_t& request)
{
    if (request.selection != atom("CLIPBOARD") || request.owner != window_) {
        return false;
    }
    // Old clients ask with no property: the target's name is the property then.
    const xcb_atom_t property =
        request.property == XCB_ATOM_NONE ? request.target : request.property;
    if (!owns_) {
        reply(request, XCB_ATOM_NONE);
        return true;
    }
    if (request.target == atom("TARGETS")) {
        std::vector<xcb_atom_t> targets{atom("TARGETS"), atom("TIMESTAMP")};
        bool text = false;
        for (const auto& entry : entries_) {
            targets.push_back(atom(entry.first.toLatin1()));
            text = text || isText(entry.first);
        }
        if (text) {
            targets.insert(targets.end(), {atom("UTF8_STRING"), XCB_ATOM_STRING, atom("TEXT")});
        }
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                            XCB_ATOM_ATOM, 32, uint32_t(targets.size()), targets.data());
        reply(request, property);
        return true;
    }
    if (request.target == atom("TIMESTAMP")) {
        const uint32_t time = since_;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                            XCB_ATOM_INTEGER, 32, 1, &time);
        reply(request, property);
        return true;
    }
    xcb_atom_t type = XCB_ATOM_NONE;
    const auto data = dataFor(request.target, &type);
    if (!data) {
        reply(request, XCB_ATOM_NONE);
        return true;
    }
    if (data->size() <= chunk_) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, type,
                            8, uint32_t(data->size()), data->constData());
        reply(request, property);
        return true;
    }
    // INCR: announce the size, then one chunk per deletion of the property by the reader.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, request.requestor, XCB_CW_EVENT_MASK, &events);
    const uint32_t size = uint32_t(std::min<qsizetype>(data->size(), UINT32_MAX));
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                        atom("INCR"), 32, 1, &size);
    std::erase_if(transfers_, [&](const Transfer& transfer) {
        return transfer.requestor == request.requestor && transfer.property == property;
    });
    transfers_.push_back(
        {request.requestor, property, type, *data, 0, QDeadlineTimer(kTransferTimeoutMs)});
    reply(request, property);
    return true;
}

void X11ClipboardServer::answer(xcb_connection_t* connection,
                                const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(connection);
}

bool X11ClipboardServer::handlePropertyNotify(const xcb_property_notify_event_t& event)
{
    std::erase_if(transfers_,
                  [](const Transfer& transfer) { return transfer.expires.hasExpired(); });
    if (event.state != XCB_PROPERTY_DELETE) {
        return false;
    }
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
        if (it->requestor != event.window || it->property != event.atom) {
            continue;
        }
        sendChunk(*it);
        if (it->sent < 0) {
            transfers_.erase(it);
        }
        return true;
    }
    return false;
}

void X11ClipboardServer::sendChunk(Transfer& transfer)
{
    // The last chunk is empty; `sent` < 0 marks the transfer as done.
    const qsizetype length = std::min(chunk_, transfer.data.size() - transfer.sent);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property,
                        transfer.type, 8, uint32_t(length),
                        transfer.data.constData() + transfer.sent);
    xcb_flush(connection_);
    transfer.sent = length == 0 ? -1 : transfer.sent + length;
    transfer.expires = QDeadlineTimer(kTransferTimeoutMs);
}
