#pragma once

#include "store/ContentList.h"
#include "store/PBContent.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

// Decodes the icons of history rows on worker threads, so a row that scrolls in is shown at
// once and gets its icon a moment later. Each request is held by a ticket: when the ticket goes
// (the row left the screen, or shows another record), a request not yet started is dropped and
// the result of one under way is never delivered. Workers never touch the record or a widget;
// results come back on the main thread, in the order of the requests.
class RowIconLoader final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const ContentImage&)>;

    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();

        // Withdraws the request.
        void reset();

    private:
        friend class RowIconLoader;
        Ticket(RowIconLoader* loader, quint64 id) : loader_(loader), id_(id) {}
        QPointer<RowIconLoader> loader_;
        quint64 id_ = 0;
    };

    // The application's loader, made on first use; it lives until endShared(), at the latest
    // with the application object.
    static RowIconLoader& shared();
    // Destroys the application's loader, if made. Main thread.
    static void endShared();
    // The application's loader, if made.
    static RowIconLoader* existing();

    explicit RowIconLoader(int workers = 2, QObject* parent = nullptr);
    ~RowIconLoader() override; // stop()

    // Drops the requests not started, waits for those under way and joins the workers; their
    // results go to nobody, and later requests are never decoded. Main thread.
    void stop();

    // Queues the decoding of the record's icon; `done` runs on the main thread with it, unless
    // the ticket went first.
    [[nodiscard]] Ticket load(const ContentPtr& content, Done done);

    // Requests neither delivered nor withdrawn yet.
    qsizetype pending() const { return waiting_.size(); }
    // Decodes not done yet: queued or under way, or their result not yet back on the main
    // thread, withdrawn ones included.
    qsizetype unfinished() const { return unfinished_; }

private:
    struct Job {
        quint64 id = 0;
        std::function<ContentImage()> decode;
    };
    struct Request {
        Done done;
        quint64 job = 0;
    };
    struct JobState {
        QString uuid;
        std::vector<quint64> requests;
    };

    void withdraw(quint64 request);
    void deliver(quint64 job, const ContentImage& image);
    void forget(quint64 job);
    void work();

    const int maxWorkers_;
    QThreadPool pool_;
    std::mutex mutex_;
    std::deque<Job> queue_; // under mutex_
    int workers_ = 0;       // under mutex_
    bool stopping_ = false; // under mutex_
    // Main thread only. Rows of one record (a list reloaded while its icon decodes, the same
    // record in two lists) share one decode.
    std::unordered_map<quint64, Request> waiting_;
    std::unordered_map<quint64, JobState> jobs_;
    std::unordered_map<QString, quint64> jobByUuid_;
    quint64 nextId_ = 0;
    qsizetype unfinished_ = 0;
};
