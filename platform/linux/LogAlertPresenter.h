#pragma once

#include "platform/AlertPresenter.h"

// Alerts without a window system: the message goes to the log.
class LogAlertPresenter final : public AlertPresenter {
public:
    void showAlert(const QString& message) override;
};
