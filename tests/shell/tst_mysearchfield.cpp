#include "shell/MySearchField.h"
#include "tests/common/TestMain.h"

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
