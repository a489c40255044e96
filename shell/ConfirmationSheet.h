#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// A question put to the user as a sheet on one window: modal to that window only, answered
// later through a handler. "Cancel" is the first button (answer 1000) and the default one, so
// Return, Escape and closing the sheet all answer it; the acting button comes second (1001).
// Main thread only.
class ConfirmationSheet {
public:
    static constexpr int kCancelResponse = 1000;
    static constexpr int kActResponse = 1001;

    // Shows the sheet over `window` and returns it; it deletes itself once answered, and never
    // answers when the window goes first.
    static QMessageBox* begin(QWidget* window, const QString& message, const QString& actTitle,
                              std::function<void(int response)> handler);
};
