/*
 * Lets a test put an independent X11 clipboard owner on the display by re-running its own
 * executable with --x11-owner. start writes each target's data to a numbered file in a temporary
 * folder and passes "mime,answer,delay,file" and behaviour arguments. It then waits for the
 * child's "ready" line. In the child, OwnerProcess parses these arguments, takes CLIPBOARD and
 * serves selection requests from an xcb event loop. The two sides talk over the child's stdout
 * ("ready", "take N", "saved") and stdin ("quit"). isOwnerMode recognises the child's command line
 * by its first argument, and run turns that process into the owner.
 */
#include "tests/common/X11ClipboardOwner.h"

#include "platform/linux/X11ClipboardServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Bounds the waits on both sides: the child's start, its quit, the kill in the destructor and a
// save.
constexpr int kTimeoutMs = 10000;
const char* const kFlag = "--x11-owner";

// Interns with only_if_exists 0, so a missing atom is created; a failed reply gives XCB_ATOM_NONE.
xcb_atom_t intern(xcb_connection_t* connection, const QByteArray& name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, uint16_t(name.size()), name.data()),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// One offered target: its atom, the bytes read from its file, how requests for it are answered and
// how long each answer is held back.
struct Offered {
    xcb_atom_t atom;
    QByteArray data;
    X11ClipboardOwner::Answer answer;
    int delayMs;
};

// A request held until due; whether it is delivered or refused sits at the same index in
// delayedDeliver_.
struct Delayed {
    QDeadlineTimer due;
    xcb_selection_request_event_t request;
};

// The owner process: arguments are behaviour=value pairs, then mime,answer,delay,file.
class OwnerProcess {
public:
    int run(const QStringList& arguments)
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) {
            return 2;
        }
        // Atoms need the connection, and parse needs it too, because it interns each target's
        // mime.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        // An invisible 1x1 input-only window, never mapped, serves only as the selection owner and
        // as the requestor in save.
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        clipboard_ = intern(connection_, "CLIPBOARD");
        targets_ = intern(connection_, "TARGETS");
        if (!parse(arguments)) {
            return 2;
        }
        // Taken only after parsing, so the target list is complete by the time any request
        // arrives; "ready" follows the flushed ownership request.
        take();
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        return loop();
    }

private:
    bool parse(const QStringList& arguments)
    {
        // Any argument other than retake=, extra= or save must split into exactly four comma
        // parts. A mime or path that contains a comma therefore fails parsing, and the child exits
        // with 2.
        int extra = 0;
        for (const QString& argument : arguments) {
            if (argument.startsWith(QLatin1String("retake="))) {
                retakeMs_ = argument.mid(7).toInt();
            } else if (argument.startsWith(QLatin1String("extra="))) {
                extra = argument.mid(6).toInt();
            } else if (argument == QLatin1String("save")) {
                saveOnQuit_ = true;
            } else {
                const QStringList parts = argument.split(u',');
                if (parts.size() != 4) {
                    return false;
                }
                QFile file(parts[3]);
                if (!file.open(QIODevice::ReadOnly)) {
                    return false;
                }
                // The answer number maps onto the enum's order: 0 Deliver, 1 Refuse, 2 Never.
                offered_.push_back({intern(connection_, parts[0].toUtf8()), file.readAll(),
                                    X11ClipboardOwner::Answer(parts[1].toInt()), parts[2].toInt()});
            }
        }
        // After the named ones, as an application lists its own formats first.
        for (int i = 0; i < extra; ++i) {
            // Each extra target gets a distinct name and one byte of data; for example, extra=3
            // adds ...-many-0, -1 and -2.
            const QByteArray name = "application/x-quillbox-many-" + QByteArray::number(i);
            offered_.push_back(
                {intern(connection_, name), "x", X11ClipboardOwner::Answer::Deliver, 0});
        }
        return true;
    }

    void take()
    {
        // takes_ counts every take, the first one included, so the first "take" line reports 1.
        ++takes_;
        xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        if (retakeMs_ > 0) {
            std::printf("take %d\n", takes_);
            std::fflush(stdout);
            // nextTake_ is read only when retakeMs_ is positive.
            nextTake_ = QDeadlineTimer(retakeMs_);
        }
    }

    // The data of this take: with re-taking, every take's data differ.
    QByteArray dataOf(const Offered& offered) const
    {
        // For example, data "abc" on the second take becomes "abc 2", so a reader can tell which
        // take it saw.
        return retakeMs_ > 0 ? offered.data + ' ' + QByteArray::number(takes_) : offered.data;
    }

    void answer(const xcb_selection_request_event_t& request, bool deliver)
    {
        // A request without a property gets its answer in the property named after the target, as
        // ICCCM allows for older requestors.
        const xcb_atom_t property =
            request.property == XCB_ATOM_NONE ? request.target : request.property;
        // Stays None unless a property was written, so the reply names a property only when data
        // went into it.
        xcb_atom_t answered = XCB_ATOM_NONE;
        if (deliver && request.target == targets_) {
            // TARGETS lists itself first, then every offered atom in order, as 32-bit ATOMs; with
            // extra= the list can reach thousands.
            std::vector<xcb_atom_t> list{targets_};
            for (const auto& offered : offered_) {
                list.push_back(offered.atom);
            }
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, uint32_t(list.size()), list.data());
            answered = property;
        } else if (deliver) {
            for (const auto& offered : offered_) {
                if (offered.atom == request.target) {
                    const QByteArray data = dataOf(offered);
                    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor,
                                        property, request.target, 8, uint32_t(data.size()),
                                        data.constData());
                    answered = property;
                }
            }
        }
        X11ClipboardServer::answer(connection_, request, answered);
    }

    // TARGETS is always answered at once. Otherwise the first offered entry with the requested
    // target decides between no reply at all and a delivery or refusal, either immediate or held
    // back. An unknown target is refused.
    void onRequest(const xcb_selection_request_event_t& request)
    {
        if (request.target == targets_) {
            answer(request, true);
            return;
        }
        for (const auto& offered : offered_) {
            if (offered.atom != request.target) {
                continue;
            }
            // Never sends no SelectionNotify at all, so the requestor has to give up on its own.
            if (offered.answer == X11ClipboardOwner::Answer::Never) {
                return;
            }
            const bool deliver = offered.answer == X11ClipboardOwner::Answer::Deliver;
            if (offered.delayMs > 0) {
                // Held requests are answered by loop once due, so other requests keep being served
                // meanwhile.
                delayed_.push_back({QDeadlineTimer(offered.delayMs), request});
                delayedDeliver_.push_back(deliver);
            } else {
                answer(request, deliver);
            }
            return;
        }
        answer(request, false);
    }

    // Hands the copy to the clipboard manager, serving it meanwhile; true when it took it.
    bool save()
    {
        // Asks the clipboard manager to convert CLIPBOARD_MANAGER to SAVE_TARGETS. While the
        // manager fetches the data from this window, requests are answered through onRequest.
        const xcb_atom_t manager = intern(connection_, "CLIPBOARD_MANAGER");
        const xcb_atom_t property = intern(connection_, "QUILLBOX_TEST_SAVE");
        xcb_convert_selection(connection_, window_, manager, intern(connection_, "SAVE_TARGETS"),
                              property, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        QDeadlineTimer deadline(kTimeoutMs);
        while (!deadline.hasExpired()) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection_);
            if (!event) {
                // No event yet: sleeps until the connection is readable, for at most 20 ms, then
                // polls again.
                pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
                ::poll(&fd, 1, 20);
                continue;
            }
            // The top bit marks events sent by another client with SendEvent; masking it lets such
            // a SelectionNotify count as well.
            const uint8_t type = event->response_type & 0x7f;
            bool done = false;
            bool saved = false;
            if (type == XCB_SELECTION_REQUEST) {
                onRequest(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            } else if (type == XCB_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                done = notify->selection == manager;
                // A notify with property None means the manager did not save the copy.
                saved = done && notify->property != XCB_ATOM_NONE;
            }
            std::free(event);
            if (done) {
                return saved;
            }
        }
        // Ten seconds without the manager's notify count as not saved.
        return false;
    }

    int loop()
    {
        // Cleared by SelectionClear when another client takes CLIPBOARD.
        bool owner = true;
        for (;;) {
            // Drains every queued event before the timers below are checked.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_SELECTION_REQUEST) {
                    onRequest(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                } else if (type == XCB_SELECTION_CLEAR) {
                    owner = false;
                }
                std::free(event);
            }
            if (xcb_connection_has_error(connection_)) {
                return 1;
            }
            // Answers held requests whose delay has passed. Both parallel vectors are erased at
            // the same index so they stay aligned, and i advances only when nothing was erased.
            for (size_t i = 0; i < delayed_.size();) {
                if (delayed_[i].due.hasExpired()) {
                    answer(delayed_[i].request, delayedDeliver_[i]);
                    delayed_.erase(delayed_.begin() + qsizetype(i));
                    delayedDeliver_.erase(delayedDeliver_.begin() + qsizetype(i));
                } else {
                    ++i;
                }
            }
            if (!owner && retakeMs_ == 0) {
                break; // another application owns the clipboard now, as xclip leaves
            }
            // A re-taking owner takes the clipboard back on schedule, whether or not it lost it
            // meanwhile, and reports each take.
            if (retakeMs_ > 0 && nextTake_.hasExpired()) {
                owner = true;
                take();
            }
            // Waits at most 5 ms for X events or stdin, so delayed answers and re-takes are
            // checked about that often.
            pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0},
                             {STDIN_FILENO, POLLIN, 0}};
            ::poll(fds, 2, 5);
            if (fds[1].revents & (POLLIN | POLLHUP)) {
                char line[64] = {};
                // A closed stdin ends the owner just as a "quit" line does.
                if (!std::fgets(line, sizeof(line), stdin) || std::strncmp(line, "quit", 4) == 0) {
                    if (saveOnQuit_) {
                        std::puts(save() ? "saved" : "not saved");
                        std::fflush(stdout);
                    }
                    break;
                }
            }
        }
        // Disconnecting also gives up the selection if this window still owns it.
        xcb_disconnect(connection_);
        return 0;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0;
    xcb_atom_t targets_ = 0;
    std::vector<Offered> offered_;
    std::vector<Delayed> delayed_;
    // Parallel to delayed_: entry i says whether delayed_[i] is delivered or refused.
    std::vector<bool> delayedDeliver_;
    int retakeMs_ = 0;
    bool saveOnQuit_ = false;
    int takes_ = 0;
    QDeadlineTimer nextTake_;
};

} // namespace

X11ClipboardOwner::~X11ClipboardOwner()
{
    // Kills instead of sending "quit", so no save is attempted.
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(kTimeoutMs);
    }
}

bool X11ClipboardOwner::start(const QList<Target>& targets, const Behaviour& behaviour)
{
    retakes_ = behaviour.retakeMs > 0;
    QStringList arguments{QString::fromLatin1(kFlag)};
    if (behaviour.retakeMs > 0) {
        arguments.append(QStringLiteral("retake=%1").arg(behaviour.retakeMs));
    }
    if (behaviour.extraTargets > 0) {
        arguments.append(QStringLiteral("extra=%1").arg(behaviour.extraTargets));
    }
    if (behaviour.saveOnQuit) {
        arguments.append(QStringLiteral("save"));
    }
    int files = 0;
    for (const Target& target : targets) {
        // Data reach the child through files named 1, 2, and so on in the temporary folder rather
        // than on the command line, so binary bytes arrive unchanged.
        const QString path = folder_.filePath(QString::number(++files));
        QFile file(path);
        // A failed or short write fails start before any child exists.
        if (!file.open(QIODevice::WriteOnly) || file.write(target.data) != target.data.size()) {
            return false;
        }
        arguments.append(QStringLiteral("%1,%2,%3,%4")
                             .arg(target.mime)
                             .arg(int(target.answer))
                             .arg(target.delayMs)
                             .arg(path));
    }
    process_ = std::make_unique<QProcess>();
    // The child's stderr goes to the test's own, while stdout stays readable for the "ready" and
    // "take" lines.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Re-runs this executable with kFlag first, which is what isOwnerMode checks.
    process_->start(QCoreApplication::applicationFilePath(), arguments);
    QDeadlineTimer deadline(kTimeoutMs);
    while (!deadline.hasExpired()) {
        while (process_->canReadLine()) {
            const QByteArray line = process_->readLine().trimmed();
            if (line == "ready") {
                return true;
            }
            // With re-taking, "take 1" comes before "ready" and is counted here.
            if (line.startsWith("take ")) {
                takes_ = line.mid(5).toInt();
            }
        }
        // A child that has exited, for example after failed parsing, ends the wait at once.
        if (process_->state() == QProcess::NotRunning) {
            return false;
        }
        process_->waitForReadyRead(50);
    }
    return false;
}

bool X11ClipboardOwner::running() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

int X11ClipboardOwner::takes()
{
    // Consumes only lines already received, without waiting, and keeps the last count reported.
    while (process_ && process_->canReadLine()) {
        const QByteArray line = process_->readLine().trimmed();
        if (line.startsWith("take ")) {
            takes_ = line.mid(5).toInt();
        }
    }
    return takes_;
}

bool X11ClipboardOwner::quit()
{
    if (!process_) {
        return false;
    }
    // The child looks at stdin about every 5 ms. With saveOnQuit, it may serve the manager for up
    // to kTimeoutMs before printing its result and exiting.
    process_->write("quit\n");
    process_->waitForBytesWritten(kTimeoutMs);
    process_->waitForFinished(kTimeoutMs);
    bool saved = false;
    // Any "saved" line in the remaining output counts; "take" lines read here do not update
    // takes_.
    while (process_->canReadLine()) {
        saved = saved || process_->readLine().trimmed() == "saved";
    }
    return saved;
}

bool X11ClipboardOwner::isOwnerMode(int argc, char** argv)
{
    return argc >= 2 && std::strcmp(argv[1], kFlag) == 0;
}

int X11ClipboardOwner::run(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The program name and the flag are dropped before parsing.
    return OwnerProcess().run(application.arguments().mid(2));
}
