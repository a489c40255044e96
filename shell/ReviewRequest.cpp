#include "shell/ReviewRequest.h"

#include "core/MainQueue.h"
#include "platform/Platform.h"
#include "store/Utils.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kDefaultStorePage = QStringLiteral("https://quillbox.app/review");

QPointer<QDialog>& shownDialog()
{
    static QPointer<QDialog> dialog;
    return dialog;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("ReviewRequest", text);
}

QDialog* makeDialog()
{
    auto* dialog = new QDialog();
    dialog->setObjectName(QStringLiteral("ReviewDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr("Rate Quillbox"));
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(
        tr("Enjoying Quillbox? A rating on its store page helps others find it."), dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* rate = buttons->addButton(tr("Rate Quillbox"), QDialogButtonBox::AcceptRole);
    rate->setObjectName(QStringLiteral("rateButton"));
    rate->setDefault(true);
    QPushButton* later = buttons->addButton(tr("Not Now"), QDialogButtonBox::RejectRole);
    later->setObjectName(QStringLiteral("notNowButton"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog] {
        const QUrl page(ReviewRequest::storePage());
        if (page.isValid() && !page.isRelative()) {
            Platform::workspace()->openUrl(page, Utils::noApplicationAlert(page));
        }
        dialog->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return dialog;
}

} // namespace

void ReviewRequest::requestReview()
{
    QB_ASSERT_MAIN_THREAD();
    QPointer<QDialog>& dialog = shownDialog();
    if (!dialog) {
        dialog = makeDialog();
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QDialog* ReviewRequest::currentDialog()
{
    return shownDialog();
}

QString ReviewRequest::storePage()
{
    QSettings settings(QStringLiteral("Quillbox"), QStringLiteral("Quillbox"));
    return settings.value(QStringLiteral("storePage"), kDefaultStorePage).toString();
}
