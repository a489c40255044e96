#include "platform/Platform.h"
#include "shell/MessageBoxAlertPresenter.h"
#include "store/PBContent.h"
#include "store/Utils.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/fakes/FakeWorkspace.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The windowed alert: a modal message box that holds the caller until the user dismisses it.
class TestMessageBoxAlertPresenter : public QObject {
    Q_OBJECT

    TempHome home_;

    // Dismisses the next modal alert with its default button, noting what it said.
    static void dismissNextAlert(QString* text, bool* wasModal)
    {
        QTimer::singleShot(0, qApp, [text, wasModal] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                dismissNextAlert(text, wasModal);
                return;
            }
            *text = box->text();
            *wasModal = box->isModal() && box->isVisible();
            QTest::keyClick(box, Qt::Key_Return);
        });
    }

private slots:
    void showAlertWaitsUntilDismissed()
    {
        MessageBoxAlertPresenter presenter;
        QString text;
        bool wasModal = false;
        dismissNextAlert(&text, &wasModal);
        presenter.showAlert(QStringLiteral("Something to say"));
        QCOMPARE(text, QStringLiteral("Something to say"));
        QVERIFY(wasModal);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void aMovedFileReachesTheUser()
    {
        Platform::setWorkspace(std::make_shared<FakeWorkspace>());
        Platform::setAlerts(std::make_shared<MessageBoxAlertPresenter>());
        QTemporaryDir folder;
        const QByteArray url =
            QUrl::fromLocalFile(folder.path() + QStringLiteral("/gone.txt")).toEncoded();
        const auto content = PBFileContent::createInstance();
        content->setPasteboardTypes({QStringLiteral("public.file-url")});
        content->setDataArray(QList<QByteArray>{url});
        content->setKeyword(QUrl::fromPercentEncoding(url));

        QString text;
        bool wasModal = false;
        dismissNextAlert(&text, &wasModal);
        Utils::openContent(content);
        QCOMPARE(text, QStringLiteral("File has been moved"));
        QVERIFY(wasModal);
    }
};

QUILLBOX_TEST_MAIN(TestMessageBoxAlertPresenter)
#include "tst_messageboxalertpresenter.moc"
