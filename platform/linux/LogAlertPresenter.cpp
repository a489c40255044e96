#include "platform/linux/LogAlertPresenter.h"

#include "platform/Log.h"

void LogAlertPresenter::showAlert(const QString& message)
{
    qCWarning(lcPlatform).noquote() << "alert:" << message;
}
