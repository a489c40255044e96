/*
 * Drives PBContentComparer, which decides whether a captured batch of pasteboard records is
 * stored, through scripted sequences of pushes. Each gate row is a list of Steps. For every step
 * the test sets the mode the comparer reads through its callback, builds a batch from letters with
 * record and batch, and pushes it. It then checks the returned flag, marked(), the remembered
 * batch and the log lines. A message handler installed for the whole test case collects messages
 * of the capture category into captured, which each step clears before its push.
 */
#include "platform/PasteboardTypes.h"
#include "store/PBContent.h"
#include "store/PBContentComparer.h"
#include "tests/common/TestMain.h"

#include <QtTest>

namespace {

// One capture: the copy mode in force, the batch (one letter per record), and what the gate
// must answer, log after the types line, and leave behind.
struct Step {
    // Read by the comparer through its callback; the rows treat 0 as copy and any other value,
    // negative included, as copy twice.
    qint64 mode;
    QString batch;
    bool stored;
    bool markedAfter;
    bool remembersBatch; // false: the remembered batch stays as it was
    QString log;         // empty: only the types line
};

// Messages of the capture category since the last clear, in arrival order, shared by the handler
// and the test slots.
QStringList captured;
QtMessageHandler previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Matches the category by name; messages of every other category go on to the handler
    // installed before this one.
    if (context.category && QByteArray(context.category) == "quillbox.capture") {
        captured.append(message);
        return;
    }
    previousHandler(type, context, message);
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestPBContentComparer : public QObject {
    Q_OBJECT

private:
    // A: text with HTML beside it; B, C: plain texts; P and T: the same bytes as PNG and TIFF.
    static std::shared_ptr<PBContent> record(QChar letter)
    {
        std::shared_ptr<PBContent> content;
        QStringList types;
        QList<QByteArray> data;
        // Each letter fixes the record's kind, types and data; an unknown letter stops the whole
        // test run.
        switch (letter.toLatin1()) {
        case 'A':
            content = PBTextContent::createInstance();
            types = {PasteboardTypes::String, PasteboardTypes::HTML};
            data = {"alpha", "<b>alpha</b>"};
            break;
        case 'B':
        case 'C':
            content = PBTextContent::createInstance();
            types = {PasteboardTypes::String};
            // B and C each carry their own letter as a single byte, so they differ from each other
            // and from A.
            data = {QByteArray(1, letter.toLatin1())};
            break;
        case 'P':
        case 'T':
            content = PBImageContent::createInstance();
            // P and T share one byte array and differ only in their single type, so a gate that
            // tells them apart must look at types.
            types = {letter == u'P' ? PasteboardTypes::PNG : PasteboardTypes::TIFF};
            data = {QByteArray("\x89PNG\r\n\x1a\n-image-bytes")};
            break;
        default:
            qFatal("unknown record letter");
        }
        content->setPasteboardTypes(types);
        content->setDataArray(data);
        // Both are set empty for every record, so only types and data tell records apart here.
        content->setKeyword(QString());
        content->setApp(QString());
        return content;
    }

    // Builds one record per letter, in order; an empty string yields the empty batch used by
    // several rows.
    static PBContentComparer::ContentList batch(const QString& letters)
    {
        PBContentComparer::ContentList list;
        for (const QChar letter : letters) {
            list.append(record(letter));
        }
        return list;
    }

private slots:
    void initTestCase()
    {
        // Kept so captureHandler can forward to it and cleanupTestCase can restore it.
        previousHandler = qInstallMessageHandler(captureHandler);
        // Enables info output of the capture category so the comparer's log lines reach
        // captureHandler.
        QLoggingCategory::setFilterRules(QStringLiteral("quillbox.capture.info=true"));
    }

    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void startsEmpty()
    {
        PBContentComparer comparer([] { return qint64(0); });
        QVERIFY(!comparer.lastDataArray().has_value());
        QVERIFY(!comparer.marked());
    }

    void gate_data()
    {
        QTest::addColumn<QList<Step>>("steps");

        // In copy mode a batch equal to the remembered one is not stored while marked; the
        // remembered batch then stays as it was.
        QTest::newRow("copy: A A B A") << QList<Step>{
            {0, "A", true, true, true, ""},
            {0, "A", false, true, false, ""},
            {0, "B", true, true, true, ""},
            {0, "A", true, true, true, ""},
        };
        // In copy twice, a new batch is only remembered and unmarked; the same batch pushed next
        // is stored and marked; a third push of it logs marked and is not stored.
        QTest::newRow("copy twice: A A A B B C") << QList<Step>{
            {1, "A", false, false, true, "Not Equal 1"},
            {1, "A", true, true, false, "Equal"},
            {1, "A", false, true, false, "marked"},
            {1, "B", false, false, true, "Not Equal 2"},
            {1, "B", true, true, false, "Equal"},
            {1, "C", false, false, true, "Not Equal 2"},
        };
        QTest::newRow("any mode but 0 is copy twice") << QList<Step>{
            {7, "A", false, false, true, "Not Equal 1"},
            {-1, "A", true, true, false, "Equal"},
        };
        // Here copy stores A although A is remembered, because copy twice left marked false.
        QTest::newRow("copy after copy twice left the flag false") << QList<Step>{
            {1, "A", false, false, true, "Not Equal 1"},
            {0, "A", true, true, true, ""},
            {0, "A", false, true, false, ""},
        };
        QTest::newRow("copy twice after copy stored A") << QList<Step>{
            {0, "A", true, true, true, ""},
            {1, "A", false, true, false, "marked"},
            {1, "B", false, false, true, "Not Equal 2"},
        };
        QTest::newRow("copy: longer batch with equal start") << QList<Step>{
            {0, "A", true, true, true, ""},
            {0, "AB", true, true, true, ""},
            {0, "AB", false, true, false, ""},
        };
        QTest::newRow("copy: shorter batch with equal start") << QList<Step>{
            {0, "AB", true, true, true, ""},
            {0, "A", true, true, true, ""},
        };
        QTest::newRow("copy: empty batch after a stored one") << QList<Step>{
            {0, "A", true, true, true, ""},
            {0, "", true, true, true, ""},
            {0, "A", true, true, true, ""},
            {0, "A", false, true, false, ""},
        };
        QTest::newRow("copy: empty first batch") << QList<Step>{
            {0, "", true, true, true, ""},
            {0, "", true, true, true, ""},
        };
        // An empty batch never counts as equal: copy stores it every time and copy twice logs Not
        // Equal 1 for it.
        QTest::newRow("copy twice: empty batches") << QList<Step>{
            {1, "A", false, false, true, "Not Equal 1"},
            {1, "", false, false, true, "Not Equal 1"},
            {1, "", false, false, true, "Not Equal 1"},
            {1, "A", false, false, true, "Not Equal 1"},
        };
        // A length change logs Not Equal 1; the next row shows that same-length batches differing
        // at a later position log Not Equal 2.
        QTest::newRow("copy twice: lengths differ") << QList<Step>{
            {1, "AB", false, false, true, "Not Equal 1"},
            {1, "AB", true, true, false, "Equal"},
            {1, "A", false, false, true, "Not Equal 1"},
        };
        QTest::newRow("copy twice: a later position differs") << QList<Step>{
            {1, "AB", false, false, true, "Not Equal 1"},
            {1, "AC", false, false, true, "Not Equal 2"},
            {1, "AC", true, true, false, "Equal"},
        };
        QTest::newRow("copy: same bytes, other first type") << QList<Step>{
            {0, "P", true, true, true, ""},
            {0, "T", true, true, true, ""},
            {0, "T", false, true, false, ""},
        };
        // Equal bytes under another type still count as a differing record.
        QTest::newRow("copy twice: same bytes, other first type") << QList<Step>{
            {1, "P", false, false, true, "Not Equal 1"},
            {1, "T", false, false, true, "Not Equal 2"},
        };
    }

    void gate()
    {
        QFETCH(QList<Step>, steps);
        qint64 mode = 0;
        // Captures mode by reference so setting it before each push changes what the comparer
        // reads at that push.
        PBContentComparer comparer([&mode] { return mode; });

        for (qsizetype i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            const QByteArray where = "step " + QByteArray::number(i + 1);
            mode = step.mode;
            // Copied before the push so a step that does not remember its batch can check that the
            // old one survived.
            const auto before = comparer.lastDataArray();
            const auto list = batch(step.batch);

            captured.clear();
            const bool stored = comparer.pushAndCompareDataArray(list);

            QVERIFY2(stored == step.stored, where.constData());
            QVERIFY2(comparer.marked() == step.markedAfter, where.constData());
            // Every row expects some batch to be remembered after any push, even an empty one.
            QVERIFY2(comparer.lastDataArray().has_value(), where.constData());
            // Records compare by identity here: the gate keeps the very batch it was given.
            QVERIFY2(*comparer.lastDataArray() == (step.remembersBatch ? list : *before),
                     where.constData());

            QStringList expected;
            // The first expected line names the first record's types, or (null) for an empty
            // batch; the step's log follows only when given.
            expected << (list.isEmpty()
                             ? QStringLiteral("(null)")
                             : u'(' + list.first()->pasteboardTypes().join(u", ") + u')');
            if (!step.log.isEmpty()) {
                expected << step.log;
            }
            QCOMPARE(captured, expected);
        }
    }

    void typesLineNamesEveryTypeOfTheFirstRecord()
    {
        PBContentComparer comparer([] { return qint64(0); });
        captured.clear();
        comparer.pushAndCompareDataArray(batch("AB"));
        // Only the first record's types appear, joined by a comma and a space; the second record
        // adds nothing to the line.
        QCOMPARE(captured, QStringList{"(public.utf8-plain-text, public.html)"});
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestPBContentComparer)
#include "tst_pbcontentcomparer.moc"
