/*
 * Writes each alert message to the platform log as an unquoted warning.
 */
#include "platform/linux/LogAlertPresenter.h"

#include "core/Log.h"

void LogAlertPresenter::showAlert(const QString& message)
{
    qCWarning(lcPlatform).noquote() << "alert:" << message;
}
