#pragma once

#include <QString>

// Shows a modal alert with one message and one default button, and waits until it is dismissed.
// The shell installs the windowed one; without it alerts only reach the log.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual void showAlert(const QString& message) = 0;
};
