/*
 * Builds a self-deleting message box on the given widget's window, modal to that window alone,
 * with Cancel as both default and escape button, and calls the handler once it finishes:
 * kActResponse when the acting button was clicked, kCancelResponse otherwise.
 */
#include "shell/ConfirmationSheet.h"

#include "core/MainQueue.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

QMessageBox* ConfirmationSheet::begin(QWidget* window, const QString& message,
                                      const QString& actTitle,
                                      std::function<void(int response)> handler)
{
    QB_ASSERT_MAIN_THREAD();
    // Without a widget the box has no parent and blocks the whole application.
    QWidget* owner = window ? window->window() : nullptr;
    auto* sheet = new QMessageBox(owner);
    sheet->setObjectName(QStringLiteral("ConfirmationSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->setWindowTitle(QApplication::applicationDisplayName());
    sheet->setText(message);
    const QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull()) {
        sheet->setIcon(QMessageBox::Warning);
    } else {
        sheet->setIconPixmap(appIcon.pixmap(64, 64));
    }
    QPushButton* cancel = sheet->addButton(
        QCoreApplication::translate("ConfirmationSheet", "Cancel"), QMessageBox::RejectRole);
    QPushButton* act = sheet->addButton(actTitle, QMessageBox::AcceptRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    act->setObjectName(QStringLiteral("actButton"));
    sheet->setDefaultButton(cancel);
    sheet->setEscapeButton(cancel);
    QObject::connect(
        sheet, &QMessageBox::finished, sheet, [sheet, act, handler = std::move(handler)](int) {
            // Escape, Return and closing the box leave no acting click, so each one answers as
            // Cancel.
            const int response = sheet->clickedButton() == act ? kActResponse : kCancelResponse;
            if (handler) {
                handler(response);
            }
        });
    sheet->open();
    if (owner) {
        // Like a sheet: hanging from the top of the window, centred.
        const QRect frame = owner->frameGeometry();
        const QRect client = owner->geometry();
        // The size is settled first so that the centring uses the final width; the top edge meets
        // the window's client area.
        sheet->adjustSize();
        sheet->move(frame.x() + (frame.width() - sheet->width()) / 2, client.y());
    }
    return sheet;
}
