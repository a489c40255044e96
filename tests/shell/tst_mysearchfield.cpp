#include "shell/MySearchField.h"
#include "tests/common/TestMain.h"

#include <QToolButton>
#include <QtTest>

class TestMySearchField : public QObject {
    Q_OBJECT

private slots:
    void pressRunsTheActionAfterTheFieldsOwnHandling()
    {
        QWidget window;
        MySearchField field(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        bool focusedWhenRun = false;
        int runs = 0;
        field.setBecomeFirstResponderBlock([&] {
            ++runs;
            focusedWhenRun = field.hasFocus();
        });
        QTest::mouseClick(&field, Qt::LeftButton);
        QCOMPARE(runs, 1);
        QVERIFY(focusedWhenRun); // the field took the focus before the action ran
        QTest::mouseClick(&field, Qt::LeftButton);
        QCOMPARE(runs, 2);
    }

    void itsButtonsAreTheFieldsToHandleFirst_data()
    {
        QTest::addColumn<bool>("clearButton");
        QTest::addColumn<QString>("textWhenRun");
        QTest::newRow("the clear button") << true << QString();
        QTest::newRow("the search icon") << false << QStringLiteral("needle");
    }

    void itsButtonsAreTheFieldsToHandleFirst()
    {
        QFETCH(bool, clearButton);
        QFETCH(QString, textWhenRun);
        QWidget window;
        window.resize(300, 40);
        MySearchField field(&window);
        field.resize(300, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field.setText(QStringLiteral("needle"));
        QToolButton* button = nullptr;
        for (QToolButton* each : field.findChildren<QToolButton*>()) {
            // The icon leads, the clear button trails.
            if (each->isVisible() && (each->x() > field.width() / 2) == clearButton) {
                button = each;
            }
        }
        QVERIFY(button);
        int runs = 0;
        QString text;
        bool focusedWhenRun = false;
        field.setBecomeFirstResponderBlock([&] {
            ++runs;
            text = field.text();
            focusedWhenRun = field.hasFocus();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(runs, 1);
        QCOMPARE(text, textWhenRun); // the clear came first
        QVERIFY(focusedWhenRun);
        QCOMPARE(field.text(), textWhenRun);
    }

    void focusWithoutAPressRunsNothing()
    {
        QWidget window;
        QLineEdit before(&window);
        MySearchField field(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        int runs = 0;
        field.setBecomeFirstResponderBlock([&] { ++runs; });
        before.setFocus();
        QTest::keyClick(&before, Qt::Key_Tab);
        QTRY_VERIFY(field.hasFocus());
        field.setFocus();
        QTest::keyClicks(&field, "typed");
        QCOMPARE(runs, 0);
        QCOMPARE(field.text(), QStringLiteral("typed"));
    }

    void withoutAnActionItIsAPlainSearchField()
    {
        MySearchField field;
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QVERIFY(!field.becomeFirstResponderBlock());
        QTest::mouseClick(&field, Qt::LeftButton);
        QTest::keyClicks(&field, "query");
        QCOMPARE(field.text(), QStringLiteral("query"));
        QVERIFY(field.isClearButtonEnabled());
    }
};

QUILLBOX_TEST_MAIN(TestMySearchField)
#include "tst_mysearchfield.moc"
