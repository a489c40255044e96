#include "shell/ReopenService.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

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

    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), objectPath(), serviceName(),
                                                       QStringLiteral("Reopen"));
    const QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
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
