#pragma once

#include "platform/AlertPresenter.h"

#include <QStringList>

// Records the alerts instead of showing them.
class FakeAlertPresenter final : public AlertPresenter {
public:
    void showAlert(const QString& message) override { shown.append(message); }
    QStringList shown;
};
