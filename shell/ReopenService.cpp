#include "shell/ReopenService.h"

#include "core/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>

#include <utility>

namespace {

constexpr int kAnswerTimeoutMs = 5000;
constexpr unsigned long kHandOverPollMs = 10;

} // namespace

ReopenService::ReopenService(QObject* parent) : QObject(parent) {}

ReopenService::~ReopenService()
{
    if (owner_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(objectPath());
        bus.unregisterService(serviceName());
    }
}

ReopenService::Claim ReopenService::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        qCInfo(lcShell) << "no session bus: a second start will not reopen this one";
        return Claim::NoBus;
    }
    // The object is there before the name, so a request never finds the name without it.
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots)) {
        qCWarning(lcShell) << "cannot export the reopen object:" << bus.lastError().message();
        return Claim::NoBus;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(serviceName(), QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        owner_ = true;
        return Claim::Owner;
    }
    bus.unregisterObject(objectPath());
    if (!reply.isValid()) {
        qCWarning(lcShell) << "cannot claim" << serviceName() << ":" << reply.error().message();
        return Claim::NoBus;
    }

    return askOwnerToReopen(bus);
}

ReopenService::Claim ReopenService::handOver(const std::function<bool()>& heldByAnother,
                                             int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        return Claim::NoBus;
    }
    QDeadlineTimer deadline(timeoutMs);
    bool logged = false;
    while (!bus.interface()->isServiceRegistered(serviceName())) {
        if (!heldByAnother()) {
            return Claim::Released;
        }
        if (deadline.hasExpired()) {
            return Claim::NoOwner;
        }
        if (!std::exchange(logged, true)) {
            qCDebug(lcShell) << "waiting for the running Quillbox to take" << serviceName();
        }
        QThread::msleep(kHandOverPollMs);
    }
    return askOwnerToReopen(bus);
}

ReopenService::Claim ReopenService::askOwnerToReopen(QDBusConnection& bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), objectPath(), serviceName(),
                                                       QStringLiteral("Reopen"));
    call.setAutoStartService(false);
    const QDBusMessage answer = bus.call(call, QDBus::Block, kAnswerTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcShell).noquote()
            << "the running Quillbox did not answer:" << answer.errorMessage();
        return Claim::Unreachable;
    }
    return Claim::Reopened;
}

void ReopenService::Reopen()
{
    qCDebug(lcShell) << "reopen requested";
    emit reopenRequested();
}
