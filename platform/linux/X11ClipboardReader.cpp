/*
 * A worker thread with its own xcb connection follows who owns CLIPBOARD through XFixes events.
 * For each foreign owner it reads the offer: TARGETS first, then each wanted type, including
 * incremental INCR transfers. It turns the result into pasteboard items with MimeTypeMapping and
 * hands them to the deliver callback together with the generation of our own last publish. The
 * same thread serves our published content through X11ClipboardServer. When no one else holds
 * CLIPBOARD_MANAGER, it takes that selection, so an application that quits can hand over its copy.
 * Other threads touch only the pending publish (under a mutex), the eventfd wake-up and the atomic
 * stop and connected flags. Every owner change increments a generation counter, which restarts a
 * read in progress.
 */
#include "platform/linux/X11ClipboardReader.h"

#include "core/Log.h"
#include "platform/linux/X11ClipboardServer.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QSet>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Atom names looked up per offer; an owner may list millions.
constexpr qsizetype kMaxListedTargets = 1024;
// An INCR transfer that keeps moving may outlast the offer's deadline by this much per chunk,
// up to the hard limit.
constexpr qint64 kChunkGraceMs = 1000;
// The per-chunk grace never extends a read past this many milliseconds from the start of
// readOffer.
constexpr qint64 kHardDeadlineMs = 30000;
// Room left unused at the end of a transfer that is kept rather than given back.
constexpr qsizetype kChunkSlack = qsizetype(1) << 20;

// Owns a reply or event allocated by xcb and frees it with std::free.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T* value)
{
    return Reply<T>(value, &std::free);
}

bool isPlainText(const QString& mime)
{
    // Matches "text/plain" and the utf-8 or utf8 charset forms, ignoring case;
    // "text/plain;charset=iso-8859-1" does not count as text here.
    return mime.compare(QLatin1String("text/plain"), Qt::CaseInsensitive) == 0 ||
           mime.startsWith(QLatin1String("text/plain;charset=utf"), Qt::CaseInsensitive);
}

// Event: the awaited event arrived. Timeout: the deadline passed. Restart: the owner changed
// during the wait. Stop: the worker is stopping or the connection broke.
enum class Wait { Event, Timeout, Restart, Stop };

} // namespace

// Owns the thread, the connection and all X state. Only the constructor, the destructor, publish
// and watching run on other threads.
class X11ClipboardReader::Worker {
public:
    Worker(Limits limits, Deliver deliver) : limits_(limits), deliver_(std::move(deliver))
    {
        // The counter is written by publish and the destructor to wake the poll. If eventfd fails,
        // wake_ stays -1, wake() does nothing, and poll ignores the negative descriptor.
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::future<void> watching = watching_.get_future();
        // Started after the eventfd exists, so run() sees a valid wake_.
        thread_ = std::thread([this] { run(); });
        // A copy made right after start is seen; a display that does not answer does not hold
        // the start for long.
        watching.wait_for(std::chrono::seconds(2));
    }
    ~Worker()
    {
        // The flag is set before the wake, so the loop that poll returns to sees it and ends.
        stop_ = true;
        wake();
        thread_.join();
        if (wake_ >= 0) {
            ::close(wake_);
        }
    }

    bool watching() const { return connected_; }

    void publish(quint64 generation, QList<std::pair<QString, QByteArray>> entries)
    {
        {
            std::lock_guard lock(mutex_);
            // Only the latest publish is kept; one not yet taken by the worker is replaced.
            pending_ = {generation, std::move(entries)};
        }
        wake();
    }

private:
    // The last complete offer of a foreign owner, with its owner and selection time, so it can be
    // served after that owner goes away.
    struct Kept {
        xcb_window_t owner = XCB_WINDOW_NONE;
        xcb_timestamp_t time = 0;
        QList<std::pair<QString, QByteArray>> entries;
    };
    // `latin1` marks a STRING target read in place of text/plain; its bytes are converted to
    // UTF-8.
    struct Wanted {
        xcb_atom_t atom;
        QString mime;
        bool latin1 = false;
    };

    void wake()
    {
        const uint64_t one = 1;
        // Adds one to the counter; poll reports the descriptor readable until nextEvent reads it
        // back to zero.
        if (wake_ >= 0) {
            [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof(one));
        }
    }

    void run();
    bool connect();
    xcb_atom_t atom(const char* name);
    void takeCommands();
    // The next event until `deadline`; none on timeout, a wake or a broken connection.
    xcb_generic_event_t* nextEvent(const QDeadlineTimer& deadline);
    // Waits for an event `matches` accepts, dispatching all others.
    template <typename Match>
    Wait await(const Match& matches, const QDeadlineTimer& deadline, quint64 generation,
               Reply<xcb_generic_event_t>* event);
    void dispatch(xcb_generic_event_t* event);
    void onOwnerChange(const xcb_xfixes_selection_notify_event_t& event);
    void onManagerRequest(const xcb_selection_request_event_t& request);
    void answerSave(const xcb_selection_request_event_t& request);
    void refuse(const xcb_selection_request_event_t& request);

    void readOffer();
    // The data of one target; none when refused or out of time (then `wait` says why).
    std::optional<QByteArray> fetch(xcb_atom_t target, QDeadlineTimer& deadline, quint64 generation,
                                    Wait* wait);
    QList<QString> names(const std::vector<xcb_atom_t>& atoms);
    QList<Wanted> wantedTypes(const std::vector<xcb_atom_t>& atoms, const QList<QString>& names,
                              xcb_atom_t* hint);

    const Limits limits_;
    const Deliver deliver_;
    std::promise<void> watching_; // set once the clipboard is watched, or cannot be
    std::atomic<bool> connected_{false};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    int wake_ = -1;

    std::mutex mutex_;
    // Guarded by mutex_: the one command passed between threads.
    std::optional<std::pair<quint64, QList<std::pair<QString, QByteArray>>>> pending_;

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    // The XFixes extension's first event number; its selection notify event is this plus a fixed
    // offset.
    uint8_t xfixesEvent_ = 0;
    xcb_atom_t clipboard_ = 0, manager_ = 0, targets_ = 0, saveTargets_ = 0, incr_ = 0,
               property_ = 0;
    std::unique_ptr<X11ClipboardServer> server_;
    // A cache of atom names on this connection; it is never cleared.
    QHash<xcb_atom_t, QString> names_;

    // The offer as the last owner event told it; `generation_` counts those events.
    xcb_window_t offerOwner_ = XCB_WINDOW_NONE;
    xcb_timestamp_t offerTime_ = 0;
    quint64 generation_ = 0;
    // readPending_ is set by an owner change and cleared as a read starts. reading_ is true during
    // readOffer, so SAVE_TARGETS requests wait for the read to finish.
    bool readPending_ = false;
    bool reading_ = false;
    // The generation of our last publish; every delivered snapshot carries it.
    quint64 ownGeneration_ = 0;
    std::optional<Kept> kept_;
    // A SAVE_TARGETS request deferred until the current read ends; there is at most one.
    std::optional<xcb_selection_request_event_t> pendingSave_;
    // Set at the start of each read and capped by kHardDeadlineMs; chunk grace never goes beyond
    // it.
    QDeadlineTimer hardDeadline_;
};

X11ClipboardReader::X11ClipboardReader(Limits limits, Deliver deliver)
    : worker_(std::make_unique<Worker>(limits, std::move(deliver)))
{
}

// Destroying the worker stops and joins its thread.
X11ClipboardReader::~X11ClipboardReader() = default;

bool X11ClipboardReader::watching() const
{
    return worker_->watching();
}

void X11ClipboardReader::publish(quint64 generation, QList<std::pair<QString, QByteArray>> entries)
{
    worker_->publish(generation, std::move(entries));
}

xcb_atom_t X11ClipboardReader::Worker::atom(const char* name)
{
    const auto answer = reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr));
    // XCB_ATOM_NONE when the server gave no reply.
    return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool X11ClipboardReader::Worker::connect()
{
    // Null arguments mean the display named by the DISPLAY environment variable.
    connection_ = xcb_connect(nullptr, nullptr);
    // On failure, run() disconnects whatever connection object was returned.
    if (xcb_connection_has_error(connection_)) {
        qCWarning(lcPlatform) << "clipboard: no X display; other applications' copies are not seen";
        return false;
    }
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) {
        qCWarning(lcPlatform) << "clipboard: the X server has no XFixes; copies are not seen";
        return false;
    }
    xfixesEvent_ = xfixes->first_event;
    // XFixes requires a version query before its other requests; the reply's content is not used.
    std::free(xcb_xfixes_query_version_reply(connection_,
                                             xcb_xfixes_query_version(connection_, 5, 0), nullptr));

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // A 1x1 input-only window that is never mapped. It receives the property changes that INCR
    // chunks and served transfers rely on.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    static const char title[] = "Quillbox clipboard";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof(title) - 1, title);
    clipboard_ = atom("CLIPBOARD");
    manager_ = atom("CLIPBOARD_MANAGER");
    targets_ = atom("TARGETS");
    saveTargets_ = atom("SAVE_TARGETS");
    incr_ = atom("INCR");
    // The property on our window where the owners write their answers.
    property_ = atom("QUILLBOX_CLIPBOARD");
    server_ = std::make_unique<X11ClipboardServer>(connection_, window_);

    // Reports every new owner, and an owner whose window is destroyed or whose client disconnects.
    xcb_xfixes_select_selection_input(connection_, window_, clipboard_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // The desktop's clipboard manager hands over the offer of an application that quits; be it
    // when there is no other.
    const auto manager = reply(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, manager_), nullptr));
    if (manager && manager->owner == XCB_WINDOW_NONE) {
        // Taken only when no one else manages the clipboard.
        xcb_set_selection_owner(connection_, window_, manager_, XCB_CURRENT_TIME);
    }
    // What is on the clipboard now is not ours to report.
    const auto owner = reply(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr));
    // The current owner is recorded without a read; the first read waits for the next change.
    offerOwner_ = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    xcb_flush(connection_);
    return true;
}

void X11ClipboardReader::Worker::run()
{
    pthread_setname_np(pthread_self(), "qb-clip-read");
    const bool connected = connect();
    connected_ = connected;
    // Set whatever the outcome, so the constructor's wait ends.
    watching_.set_value();
    if (!connected) {
        if (connection_) {
            xcb_disconnect(connection_);
        }
        return;
    }
    // Each turn applies a publish first, then reads a pending offer before it blocks for events.
    while (!stop_ && !xcb_connection_has_error(connection_)) {
        takeCommands();
        if (readPending_) {
            readOffer();
            continue;
        }
        // Even with no deadline, nextEvent caps the poll at 60 seconds, returns null, and the loop
        // checks stop_ again.
        if (xcb_generic_event_t* event = nextEvent(QDeadlineTimer(QDeadlineTimer::Forever))) {
            dispatch(event);
            std::free(event);
        }
    }
    // The server uses the connection, so it goes first.
    server_.reset();
    xcb_disconnect(connection_);
}

void X11ClipboardReader::Worker::takeCommands()
{
    std::optional<std::pair<quint64, QList<std::pair<QString, QByteArray>>>> command;
    {
        std::lock_guard lock(mutex_);
        // Taking the command also clears it, so each publish reaches the server once.
        command.swap(pending_);
    }
    if (command) {
        ownGeneration_ = command->first;
        server_->own(std::move(command->second));
    }
}

xcb_generic_event_t* X11ClipboardReader::Worker::nextEvent(const QDeadlineTimer& deadline)
{
    // Events xcb has already buffered are taken first; polling the socket would miss them.
    if (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
        return event;
    }
    // Pending requests must reach the server before the thread sleeps, or their answers never
    // come.
    xcb_flush(connection_);
    pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_, POLLIN, 0}};
    const qint64 remaining = deadline.remainingTime();
    // A negative remaining time means no deadline and becomes -1 (wait forever), capped at 60000
    // ms. With 250 ms left, poll waits 250 ms.
    const int timeout = remaining < 0 ? -1 : int(std::min<qint64>(remaining, 60000));
    // Reads the counter back to zero so the next poll blocks again.
    if (::poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) {
        uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof(count));
    }
    // Null after a timeout, a wake-up, or an error.
    return xcb_poll_for_event(connection_);
}

template <typename Match>
Wait X11ClipboardReader::Worker::await(const Match& matches, const QDeadlineTimer& deadline,
                                       quint64 generation, Reply<xcb_generic_event_t>* event)
{
    for (;;) {
        if (stop_ || xcb_connection_has_error(connection_)) {
            return Wait::Stop;
        }
        // Applied on every turn, so a publish takes effect during a long read.
        takeCommands();
        // Checked before the deadline, so an owner change counts as a restart, not a timeout.
        if (generation_ != generation) {
            return Wait::Restart;
        }
        if (deadline.hasExpired()) {
            return Wait::Timeout;
        }
        xcb_generic_event_t* next = nextEvent(deadline);
        if (!next) {
            // After a timeout or a wake-up the loop checks its conditions again.
            continue;
        }
        if (matches(next)) {
            *event = reply(next);
            return Wait::Event;
        }
        // Other events are handled as usual, so serving and owner changes go on while a read
        // waits.
        dispatch(next);
        std::free(next);
    }
}

void X11ClipboardReader::Worker::dispatch(xcb_generic_event_t* event)
{
    // Clears the sent-event bit, so events sent by clients are handled like the server's own.
    const uint8_t type = event->response_type & 0x7f;
    // XFixes event codes are offset by the extension's base event number.
    if (type == uint8_t(xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY)) {
        const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection == clipboard_) {
            onOwnerChange(*notify);
        }
    } else if (type == XCB_SELECTION_REQUEST) {
        // A content published before the request reached us is the one asked for.
        takeCommands();
        const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        if (request->selection == manager_) {
            onManagerRequest(*request);
        } else if (!server_->handleRequest(*request)) {
            refuse(*request);
        }
    } else if (type == XCB_SELECTION_CLEAR) {
        const auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(event);
        if (clear->selection == clipboard_) {
            // Another client took CLIPBOARD, so our published content is no longer offered.
            server_->release();
        }
    } else if (type == XCB_PROPERTY_NOTIFY) {
        // Outside a read, every PropertyNotify goes to the server; during a read, await first
        // takes the ones that match it.
        server_->handlePropertyNotify(*reinterpret_cast<xcb_property_notify_event_t*>(event));
    }
}

void X11ClipboardReader::Worker::onOwnerChange(const xcb_xfixes_selection_notify_event_t& event)
{
    const xcb_window_t previous = offerOwner_;
    const xcb_timestamp_t previousTime = offerTime_;
    // Each owner event starts a new generation, so any read in progress returns Restart.
    ++generation_;
    offerOwner_ = event.owner;
    offerTime_ = event.selection_timestamp;
    if (event.owner == window_) {
        // Our own content or a take-over: nothing to read, nothing changed for us.
        server_->setOwnedSince(event.selection_timestamp);
        readPending_ = false;
        return;
    }
    if (server_->owns()) {
        // Another client took over, so our content is given up.
        server_->release();
    }
    if (event.owner != XCB_WINDOW_NONE) {
        // A new owner makes any kept copy out of date; its offer is read next.
        kept_.reset();
        readPending_ = true;
        return;
    }
    readPending_ = false;
    // The clipboard is empty, so there is no read for a deferred save to wait for.
    if (pendingSave_) {
        refuse(*pendingSave_);
        pendingSave_.reset();
    }
    // An empty clipboard that was empty or ours before has nothing to report.
    if (previous == XCB_WINDOW_NONE || previous == window_) {
        return;
    }
    const bool ownerGone = event.subtype == XCB_XFIXES_SELECTION_EVENT_SELECTION_WINDOW_DESTROY ||
                           event.subtype == XCB_XFIXES_SELECTION_EVENT_SELECTION_CLIENT_CLOSE;
    // The kept copy is served only when the owner went away, and only when it is from exactly that
    // owner and selection time. Otherwise an empty snapshot is delivered.
    if (ownerGone && kept_ && kept_->owner == previous && kept_->time == previousTime) {
        qCInfo(lcPlatform) << "clipboard: its owner went away; keeping its last copy";
        server_->own(kept_->entries);
        return;
    }
    // Emptied by its owner, or an offer we could not keep: the clipboard is empty now.
    deliver_({{}, ownGeneration_});
}

void X11ClipboardReader::Worker::onManagerRequest(const xcb_selection_request_event_t& request)
{
    // An absent property means the requestor wants the answer under the target's name.
    const xcb_atom_t property =
        request.property == XCB_ATOM_NONE ? request.target : request.property;
    if (request.target == targets_) {
        // As a manager, only TARGETS and SAVE_TARGETS are supported.
        const xcb_atom_t list[] = {targets_, saveTargets_};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                            XCB_ATOM_ATOM, 32, 2, list);
        X11ClipboardServer::answer(connection_, request, property);
    } else if (request.target == saveTargets_) {
        // While a read is in progress or pending, the answer waits. An earlier deferred request is
        // refused, so only the latest one waits.
        if (reading_ || readPending_) {
            // Answered once the owner's offer is read.
            if (pendingSave_) {
                refuse(*pendingSave_);
            }
            pendingSave_ = request;
        } else {
            answerSave(request);
        }
    } else {
        refuse(request);
    }
}

void X11ClipboardReader::Worker::answerSave(const xcb_selection_request_event_t& request)
{
    // Only a copy of the current offer, matched by owner and time, is taken over; otherwise the
    // request is refused.
    if (!kept_ || kept_->owner != offerOwner_ || kept_->time != offerTime_) {
        refuse(request);
        return;
    }
    qCInfo(lcPlatform) << "clipboard: an application hands over its copy as it quits";
    server_->own(kept_->entries);
    X11ClipboardServer::answer(connection_, request,
                               request.property == XCB_ATOM_NONE ? request.target
                                                                 : request.property);
}

void X11ClipboardReader::Worker::refuse(const xcb_selection_request_event_t& request)
{
    // Answering with property None tells the requestor the conversion was refused.
    X11ClipboardServer::answer(connection_, request, XCB_ATOM_NONE);
}

QList<QString> X11ClipboardReader::Worker::names(const std::vector<xcb_atom_t>& atoms)
{
    // One round trip for all atoms not seen before.
    std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> cookies;
    // All requests are sent before any reply is read, so unknown names cost one round trip.
    for (const xcb_atom_t atom : atoms) {
        if (!names_.contains(atom)) {
            cookies.push_back({atom, xcb_get_atom_name(connection_, atom)});
        }
    }
    for (const auto& [atom, cookie] : cookies) {
        const auto answer = reply(xcb_get_atom_name_reply(connection_, cookie, nullptr));
        // A failed lookup is cached as an empty name, which wantedTypes skips.
        names_.insert(atom, answer
                                ? QString::fromLatin1(xcb_get_atom_name_name(answer.get()),
                                                      xcb_get_atom_name_name_length(answer.get()))
                                : QString());
    }
    QList<QString> result;
    result.reserve(qsizetype(atoms.size()));
    for (const xcb_atom_t atom : atoms) {
        result.append(names_.value(atom));
    }
    return result;
}

QList<X11ClipboardReader::Worker::Wanted>
X11ClipboardReader::Worker::wantedTypes(const std::vector<xcb_atom_t>& atoms,
                                        const QList<QString>& names, xcb_atom_t* hint)
{
    const auto offered = [&](const auto& test) {
        return std::any_of(names.begin(), names.end(), test);
    };
    const bool hasText = offered(isPlainText);
    const bool hasUtf8 = names.contains(QStringLiteral("UTF8_STRING"));
    const bool hasUriList = offered([](const QString& name) {
        return name.compare(MimeTypeMapping::UriListMime, Qt::CaseInsensitive) == 0;
    });

    QList<Wanted> wanted;
    QSet<QString> types;
    QSet<xcb_atom_t> seen;
    qsizetype left = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        const xcb_atom_t atom = atoms[size_t(i)];
        // A target listed twice is considered once.
        if (name.isEmpty() || seen.contains(atom)) {
            continue;
        }
        seen.insert(atom);
        if (MimeTypeMapping::isPasswordHint(name)) {
            *hint = atom;
            continue;
        }
        // Legacy text atoms stand in for text/plain only when the owner offers no MIME text.
        QString mime = name;
        bool latin1 = false;
        // With an offer of [UTF8_STRING, STRING] and no MIME text, UTF8_STRING becomes text/plain.
        // STRING keeps its name, maps to no type and is skipped.
        if (name == QLatin1String("UTF8_STRING") && !hasText) {
            mime = QStringLiteral("text/plain");
        } else if (name == QLatin1String("STRING") && !hasText && !hasUtf8) {
            mime = QStringLiteral("text/plain");
            latin1 = true;
        } else if (name == QLatin1String("application/x-qt-image") ||
                   (name == MimeTypeMapping::GnomeFilesMime && hasUriList)) {
            // Skipped: the Qt image target, and gnome-copied-files when a uri-list repeats its
            // URIs.
            continue;
        }
        // A list is keyed by its own name and not by the file URL type, so another name mapping to
        // that type does not push it out.
        const bool list = mime.compare(MimeTypeMapping::UriListMime, Qt::CaseInsensitive) == 0 ||
                          mime == MimeTypeMapping::GnomeFilesMime;
        // Of several names for one pasteboard type only the first is used.
        const QString type = list ? mime : MimeTypeMapping::typeForMime(mime);
        if (type.isEmpty() || types.contains(type)) {
            continue;
        }
        types.insert(type);
        // The type is recorded before the cap is checked, so later names for it are not counted as
        // left out.
        if (wanted.size() == limits_.maxTypes) {
            ++left;
            continue;
        }
        wanted.append({atom, mime, latin1});
    }
    if (left > 0) {
        qCInfo(lcPlatform, "clipboard: the offer has %lld more types than the %d read; left out",
               static_cast<long long>(left), limits_.maxTypes);
    }
    return wanted;
}

std::optional<QByteArray> X11ClipboardReader::Worker::fetch(xcb_atom_t target,
                                                            QDeadlineTimer& deadline,
                                                            quint64 generation, Wait* wait)
{
    // Cleared first, so a value left from an earlier request is not taken as this answer.
    xcb_delete_property(connection_, window_, property_);
    // Asks for the conversion at the offer's selection time, not the current time.
    xcb_convert_selection(connection_, window_, clipboard_, target, property_, offerTime_);
    xcb_flush(connection_);
    Reply<xcb_generic_event_t> event = reply<xcb_generic_event_t>(nullptr);
    *wait = await(
        [&](xcb_generic_event_t* next) {
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(next);
            // The time tells this request's answer from a late one to a request before a
            // restart (some owners answer with CurrentTime).
            return (next->response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
                   notify->requestor == window_ && notify->selection == clipboard_ &&
                   notify->target == target &&
                   (notify->time == offerTime_ || notify->time == XCB_CURRENT_TIME);
        },
        deadline, generation, &event);
    if (*wait != Wait::Event) {
        return std::nullopt;
    }
    if (reinterpret_cast<xcb_selection_notify_event_t*>(event.get())->property == XCB_ATOM_NONE) {
        return std::nullopt; // refused
    }
    // The limit rounded down to whole 4-byte words, plus one word: a maxBytes of 100 asks for 26
    // words, which is 104 bytes.
    const uint32_t words = uint32_t(limits_.maxBytes / 4 + 1);
    const auto value = reply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, words),
        nullptr));
    // No value means the owner wrote nothing where it said it would.
    if (!value || value->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto bytesOf = [](const xcb_get_property_reply_t& answer) {
        return QByteArray(static_cast<const char*>(xcb_get_property_value(&answer)),
                          xcb_get_property_value_length(&answer));
    };
    // More bytes than were asked for are waiting, so the value is over the limit.
    if (value->bytes_after > 0) {
        qCInfo(lcPlatform, "clipboard: a representation is larger than %lld bytes; left out",
               static_cast<long long>(limits_.maxBytes));
        return std::nullopt;
    }
    // Not INCR: the value read is the whole representation.
    if (value->type != incr_) {
        QByteArray data = bytesOf(*value);
        // An empty value is data all the same.
        return data.isNull() ? QByteArray("") : data;
    }
    // INCR: the owner writes chunk after chunk, each once we deleted the last; empty ends it.
    QByteArray data("");
    // Its value is the owner's lower bound of the size: room for it at once spares copying a
    // growing copy of hundreds of megabytes. Room an owner claims but does not fill is given
    // back at the end.
    if (value->format == 32 && xcb_get_property_value_length(value.get()) >= 4) {
        quint32 announced = 0;
        std::memcpy(&announced, xcb_get_property_value(value.get()), sizeof announced);
        // Reserves at most maxBytes, whatever the owner announces.
        data.reserve(qsizetype(std::min<qint64>(announced, limits_.maxBytes)));
    }
    for (;;) {
        *wait = await(
            [&](xcb_generic_event_t* next) {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(next);
                // Only new values count; the deletions our own reads cause do not match.
                return (next->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                       notify->window == window_ && notify->atom == property_ &&
                       notify->state == XCB_PROPERTY_NEW_VALUE;
            },
            deadline, generation, &event);
        if (*wait != Wait::Event) {
            return std::nullopt;
        }
        const auto chunk =
            reply(xcb_get_property_reply(connection_,
                                         xcb_get_property(connection_, 1, window_, property_,
                                                          XCB_GET_PROPERTY_TYPE_ANY, 0, words),
                                         nullptr));
        if (!chunk) {
            return std::nullopt;
        }
        const int length = xcb_get_property_value_length(chunk.get());
        // An empty chunk ends the transfer. Excess room is given back only when it is large: 100
        // MB reserved for 10 MB of data exceeds 2 × 10 MB + 1 MiB, so it is squeezed.
        if (length == 0) {
            if (data.capacity() > 2 * data.size() + kChunkSlack) {
                data.squeeze();
            }
            return data;
        }
        // The running total is checked before the chunk is appended.
        if (data.size() + length > limits_.maxBytes) {
            qCInfo(lcPlatform, "clipboard: a representation is larger than %lld bytes; left out",
                   static_cast<long long>(limits_.maxBytes));
            return std::nullopt;
        }
        data.append(static_cast<const char*>(xcb_get_property_value(chunk.get())), length);
        // A large copy on a busy machine may take longer than the deadline: a transfer that
        // moves keeps a second after each chunk, up to the hard limit for the offer.
        const QDeadlineTimer extended(
            std::min<qint64>(kChunkGraceMs, hardDeadline_.remainingTime()));
        // The deadline only grows: to one second from now, or less as the hard limit nears. Once
        // the hard limit has passed, there is no extension.
        deadline = std::max(deadline, extended);
    }
}

void X11ClipboardReader::Worker::readOffer()
{
    // Cleared before reading, so an owner change during the read sets it again and run() reads the
    // new offer.
    readPending_ = false;
    reading_ = true;
    const quint64 generation = generation_;
    const xcb_window_t owner = offerOwner_;
    const xcb_timestamp_t time = offerTime_;
    // One deadline is shared by all fetches of this offer; INCR transfers may stretch it up to the
    // hard limit.
    QDeadlineTimer deadline(limits_.deadline);
    hardDeadline_ = QDeadlineTimer(kHardDeadlineMs);
    // A deferred SAVE_TARGETS is answered only when no newer read is waiting.
    const auto finish = [this] {
        reading_ = false;
        if (pendingSave_ && !readPending_) {
            answerSave(*pendingSave_);
            pendingSave_.reset();
        }
    };

    Wait wait = Wait::Event;
    std::vector<xcb_atom_t> atoms;
    if (const auto list = fetch(targets_, deadline, generation, &wait)) {
        // TARGETS is a list of 32-bit atoms: a 4100-byte value lists 1025 of them, and the first
        // 1024 are used.
        const qsizetype count = std::min<qsizetype>(list->size() / 4, kMaxListedTargets);
        if (list->size() / 4 > kMaxListedTargets) {
            qCInfo(lcPlatform, "clipboard: the offer lists %lld targets; the first %lld are read",
                   static_cast<long long>(list->size() / 4),
                   static_cast<long long>(kMaxListedTargets));
        }
        atoms.resize(size_t(count));
        std::memcpy(atoms.data(), list->constData(), size_t(count) * 4);
    }
    // A restart or stop abandons the read; a timeout goes on with an empty target list and
    // delivers an empty result.
    if (wait == Wait::Restart || wait == Wait::Stop) {
        reading_ = false;
        return;
    }

    xcb_atom_t hint = XCB_ATOM_NONE;
    const QList<Wanted> wanted = wantedTypes(atoms, names(atoms), &hint);
    QList<MimeEntry> entries;
    bool secret = false;
    if (hint != XCB_ATOM_NONE) {
        // Read first: a hint that cannot be read counts as secret.
        const auto value = fetch(hint, deadline, generation, &wait);
        // A restart or stop here also skips finish(), leaving a deferred save for the next read or
        // owner change.
        if (wait == Wait::Restart || wait == Wait::Stop) {
            reading_ = false;
            return;
        }
        // The hint is added even when it was not delivered, which isMarkedSecret counts as secret.
        entries.append({MimeTypeMapping::PasswordHintMime, value});
        secret = MimeTypeMapping::isMarkedSecret(entries);
    }
    qsizetype bytes = 0;
    for (const Wanted& type : wanted) {
        std::optional<QByteArray> data;
        // Once time is up, the remaining types are added with no data, so the items still list
        // them.
        if (!deadline.hasExpired()) {
            data = fetch(type.atom, deadline, generation, &wait);
            if (wait == Wait::Restart || wait == Wait::Stop) {
                reading_ = false;
                return;
            }
        }
        if (data && type.latin1) {
            // STRING text is Latin-1; the snapshot carries UTF-8.
            data = QString::fromLatin1(*data).toUtf8();
        }
        bytes += data ? data->size() : 0;
        entries.append({type.mime, std::move(data)});
    }
    if (deadline.hasExpired()) {
        qCInfo(lcPlatform, "clipboard: the owner did not deliver its offer within %lld ms",
               static_cast<long long>(limits_.deadline.count()));
    }

    // Carries the generation of our last publish, for the receiver to compare.
    ClipboardSnapshot snapshot{MimeTypeMapping::items(entries), ownGeneration_};
    // A secret is never kept beyond its owner; neither is an offer too large to hold on to.
    if (!secret && bytes <= limits_.maxKept) {
        Kept kept{owner, time, {}};
        for (const auto& entry : entries) {
            // The hint is never kept, and neither are types that delivered nothing.
            if (entry.data && entry.mime != MimeTypeMapping::PasswordHintMime) {
                kept.entries.append({entry.mime, *entry.data});
            }
        }
        // An offer with no delivered data leaves kept_ as it was, which is empty once this owner
        // arrived.
        if (!kept.entries.isEmpty()) {
            kept_ = std::move(kept);
        }
    } else if (!secret) {
        qCInfo(lcPlatform, "clipboard: an offer of %lld bytes is not kept once its owner goes away",
               static_cast<long long>(bytes));
    }
    deliver_(std::move(snapshot));
    // Runs after delivery, so a deferred save is answered once the snapshot has gone out.
    finish();
}
