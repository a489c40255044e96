#include "shell/MessageBoxAlertPresenter.h"

#include "core/MainQueue.h"

#include <QApplication>
#include <QMessageBox>

void MessageBoxAlertPresenter::showAlert(const QString& message)
{
    QB_ASSERT_MAIN_THREAD();
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), message,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("AlertBox"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    // It holds every window of ours until dismissed, so none may cover it: not the mini window
    // pinned above the others, when the alert comes from the tray without a window of ours.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}
