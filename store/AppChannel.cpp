/*
 * Connects the history model to the widget through a Wormhole endpoint. Each list change becomes a
 * payload of record summaries, posted on the endpoint's queue under an identifier such as
 * "insert", "delete" or "mark". The widget's requests arrive through listeners that the
 * constructor registers. Every summary is copied from its record, so the endpoint's writer never
 * reads data that the main thread may be changing. Launch and terminate announcements use the
 * waiting send, and all other messages are queued. A "copy" request finds its record in the recent
 * list by uuid and writes that record's data to the pasteboard.
 */
#include "store/AppChannel.h"

#include "channel/PBContent_Extension.h"
#include "channel/Wormhole.h"
#include "core/MainQueue.h"
#include "platform/Pasteboard.h"
#include "store/HistoryModel.h"
#include "store/PBContent.h"
#include "store/PBWatcher.h"

#include <QPointer>

#include <algorithm>

namespace {

const QString kGroupIdentifier = QStringLiteral("QZ8K3T6WPM.wormhole");
const QString kDirectory = QStringLiteral("wormhole");
constexpr qsizetype kRecentSummaries = 20;

// Announcements carry an empty string as their payload, not an absent one.
OptionalPayload emptyText()
{
    return ChannelPayload(QString());
}

// A copy of the record's summary as it is now: the message queue writes it while the main
// thread may change the record's own.
SummaryPtr summaryOf(const ContentPtr& content)
{
    return std::make_shared<PBContent_Extension>(*content->contentExtension());
}

// Summaries of the first `limit` records, in list order. A negative limit takes the whole list,
// and a limit above the size is clamped: a limit of 20 on 7 records gives 7 summaries.
OptionalPayload summariesOf(const ContentList& contents, qsizetype limit = -1)
{
    SummaryList summaries;
    const qsizetype count = limit < 0 ? contents.size() : qMin(limit, contents.size());
    summaries.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        summaries.append(summaryOf(contents[i]));
    }
    return ChannelPayload(summaries);
}

} // namespace

// The wormhole is built in the initializer list, so it exists before listenForWidget registers
// anything on it. The notifier is moved into the wormhole.
AppChannel::AppChannel(const HistoryModel& model, std::shared_ptr<SystemNotifier> notifier,
                       std::shared_ptr<Pasteboard> pasteboard, PBWatcher* watcher)
    : model_(model), pasteboard_(std::move(pasteboard)), watcher_(watcher),
      wormhole_(std::make_shared<Wormhole>(kGroupIdentifier, kDirectory, std::move(notifier)))
{
    QB_ASSERT_MAIN_THREAD();
    listenForWidget();
}

AppChannel::~AppChannel() = default;

void AppChannel::inserted(const ContentPtr& content)
{
    sendMessage(ChannelPayload(summaryOf(content)), QStringLiteral("insert"));
}

void AppChannel::deleted(OptionalPayload summaries)
{
    sendMessage(std::move(summaries), QStringLiteral("delete"));
}

void AppChannel::marked(const ContentList& contents)
{
    sendMessage(summariesOf(contents), QStringLiteral("mark"));
}

void AppChannel::reloaded()
{
    passRecentItems();
    // The flag is cleared as it is read. Only the first reload after an unloaded marked answer
    // sends the marked list again, and later reloads send the recent list alone.
    if (std::exchange(markedAnsweredUnloaded_, false)) {
        passMarkedItems();
    }
}

void AppChannel::sendMessage(OptionalPayload payload, const QString& identifier)
{
    QB_ASSERT_MAIN_THREAD();
    // The payload is moved into the queue, and the call returns without waiting for the message to
    // be written.
    wormhole_->postMessageObject(std::move(payload), identifier);
}

void AppChannel::sendMessageNow(const OptionalPayload& payload, const QString& identifier)
{
    QB_ASSERT_MAIN_THREAD();
    wormhole_->passMessageObject(payload, identifier);
}

void AppChannel::passRecentItems()
{
    // The recent answer carries at most kRecentSummaries summaries, taken from the front of the
    // newest-first list.
    sendMessage(summariesOf(model_.lists().recent, kRecentSummaries),
                QStringLiteral("response.update.recent"));
}

void AppChannel::passMarkedItems()
{
    sendMessage(summariesOf(model_.lists().marked), QStringLiteral("response.update.marked"));
}

void AppChannel::passLaunchedMessage()
{
    // Uses the waiting send, so the launch notice does not trail behind queued list messages.
    sendMessageNow(emptyText(), QStringLiteral("app.launched"));
}

void AppChannel::passTerminalMessage()
{
    // The process may end right after: everything still queued goes out before it.
    sendMessageNow(emptyText(), QStringLiteral("app.terminate"));
}

void AppChannel::close()
{
    wormhole_->close();
}

void AppChannel::listenForWidget()
{
    // The panel asks for its lists the moment it hears of the launch: every listener is in
    // place before the launch is announced, or a question asked in between goes unheard.
    QPointer<AppChannel> guard(this);
    // Each listener captures a QPointer guard. A message that arrives after the channel is
    // destroyed does nothing, rather than reaching a deleted object.
    wormhole_->listenForMessageWithIdentifier(QStringLiteral("app.isLaunched"),
                                              [guard](const OptionalPayload&) {
                                                  if (guard) {
                                                      guard->passLaunchedMessage();
                                                  }
                                              });
    wormhole_->listenForMessageWithIdentifier(QStringLiteral("request.update.recent"),
                                              [guard](const OptionalPayload&) {
                                                  if (guard) {
                                                      guard->passRecentItems();
                                                  }
                                              });
    wormhole_->listenForMessageWithIdentifier(
        QStringLiteral("request.update.marked"), [guard](const OptionalPayload&) {
            if (guard) {
                // While the model has finished no reload, the marked list being sent is still
                // empty. The flag records this so that reloaded() answers again, and |= keeps a
                // true set by an earlier request.
                guard->markedAnsweredUnloaded_ |= guard->model_.reloads() == 0;
                guard->passMarkedItems();
            }
        });
    wormhole_->listenForMessageWithIdentifier(QStringLiteral("copy"),
                                              [guard](const OptionalPayload& payload) {
                                                  if (guard) {
                                                      guard->copyListener(payload);
                                                  }
                                              });
    // The launch is announced only after all four listeners are registered.
    passLaunchedMessage();
}

void AppChannel::copyListener(const OptionalPayload& payload)
{
    QB_ASSERT_MAIN_THREAD();
    // An absent payload, a payload holding another alternative, a null summary or a summary
    // without a uuid is ignored with no answer.
    const SummaryPtr* summary = payload ? std::get_if<SummaryPtr>(&*payload) : nullptr;
    if (!summary || !*summary || !(*summary)->uuid) {
        return;
    }
    const QString& uuid = *(*summary)->uuid;
    const ContentList& recent = model_.lists().recent;
    // Only the recent list is searched, so a uuid that is missing from it copies nothing.
    const auto found = std::find_if(recent.cbegin(), recent.cend(), [&](const ContentPtr& content) {
        return content->uuid() == uuid;
    });
    if (found == recent.cend()) {
        return;
    }
    // The copied pointer keeps the record alive for the writes below.
    const ContentPtr content = *found;
    // The watcher is told before the pasteboard changes, so the change this copy causes is not
    // captured as a new record.
    if (watcher_) {
        watcher_->setIgnoreNextCopy(true);
    }
    Pasteboard& pasteboard = *pasteboard_;
    // The pasteboard is cleared and then each type is paired with the data at the same index.
    // Entries beyond the shorter list are dropped, and a record with no data array leaves the
    // pasteboard empty.
    pasteboard.clearContents();
    const QStringList types = content->pasteboardTypes();
    const QList<QByteArray> data = content->dataArray().value_or(QList<QByteArray>());
    for (qsizetype i = 0; i < types.size() && i < data.size(); ++i) {
        pasteboard.setData(data[i], types[i]);
    }
}
