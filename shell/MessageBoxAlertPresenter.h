#pragma once

#include "platform/AlertPresenter.h"

// Alerts as a modal message box with one "OK" button; returns once the user dismisses it.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    void showAlert(const QString& message) override;
};
