#include "tests/common/ForeignClipboard.h"
#include "tests/common/HistoryFile.h"
#include "tests/common/QuillboxProcess.h"
#include "tests/common/TempHome.h"
#include "tests/common/WindowManager.h"
#include "tests/common/X11TestWindow.h"
#include "tests/common/Xdotool.h"

#include <QUuid>

#include <QtTest>
#include <csignal>

namespace {

constexpr int kPatienceMs = 15000;
// Where the main window lays out its Recents rows: one column, 81 pixels a row.
constexpr int kRowsX = 400;
constexpr int kRowHeight = 81;

QString clipboardText()
{
    return QString::fromUtf8(ForeignClipboard::read(QStringLiteral("text/plain")).value_or(""));
}

} // namespace

// The highlight of the main window's list on a desktop with a window manager (openbox), used
// with the real mouse and keyboard (xdotool): a copy made in another application while a row
// is chosen leaves that row's record highlighted, so the arrow keys go on from it.
class TestListSelectionX11 : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> home_;
    std::unique_ptr<WindowManager> windowManager_;

    static bool seedTexts(const QStringList& texts)
    {
        QList<HistoryFile::Seed> seeds;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            HistoryFile::Seed seed;
            seed.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            seed.date = 1'700'000'000 + double(i);
            seed.pbTypes = {QStringLiteral("public.utf8-plain-text")};
            seed.data = {texts[i].toUtf8()};
            seed.keyword = texts[i];
            seeds.append(seed);
        }
        return HistoryFile::seed(seeds);
    }

    static QString waitForMainWindow()
    {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                const QString active = WindowManager::activeWindow();
                if (!active.isEmpty() && Xdotool::output({QStringLiteral("getwindowname"),
                                                          active}) == QStringLiteral("Quillbox")) {
                    found = active;
                }
                return !found.isEmpty();
            },
            kPatienceMs);
        return found;
    }

private slots:
    void init()
    {
        if (!WindowManager::isInstalled()) {
            QSKIP("openbox is not installed (scripts/setup.sh installs it)");
        }
        home_ = std::make_unique<TempHome>();
        windowManager_ = std::make_unique<WindowManager>();
        QVERIFY(windowManager_->start());
    }

    void cleanup()
    {
        windowManager_.reset();
        home_.reset();
    }

    void aCopyArrivingAboveKeepsTheChosenRecordHighlighted()
    {
        QVERIFY(seedTexts({QStringLiteral("oldest copy"), QStringLiteral("chosen copy"),
                           QStringLiteral("newest copy")}));
        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        const QString window = waitForMainWindow();
        QVERIFY2(!window.isEmpty(), qPrintable(quillbox.lines().join(u'\n')));
        QVERIFY2(quillbox.waitForCount(QStringLiteral("first frame with the tabs"), 1, kPatienceMs),
                 qPrintable(quillbox.lines().join(u'\n')));
        const QStringList geometry = Xdotool::output({QStringLiteral("getwindowgeometry"),
                                                      QStringLiteral("--shell"), window})
                                         .split(u'\n');
        int x = 0;
        int y = 0;
        for (const QString& line : geometry) {
            if (line.startsWith(QLatin1String("X="))) {
                x = line.mid(2).toInt();
            } else if (line.startsWith(QLatin1String("Y="))) {
                y = line.mid(2).toInt();
            }
        }

        // The second row, as the user clicks it: it is copied back.
        QVERIFY(Xdotool::run({QStringLiteral("mousemove"), QString::number(x + kRowsX),
                              QString::number(y + kRowHeight + kRowHeight / 2),
                              QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), QStringLiteral("chosen copy"), kPatienceMs);

        // Away to another application, which copies; then back to Quillbox's window.
        X11TestWindow editor(QStringLiteral("editor"), QStringLiteral("Editor"));
        QVERIFY(editor.isValid());
        const QString editorWindow = Xdotool::waitForWindow(
            {QStringLiteral("--class"), QStringLiteral("Editor")}, kPatienceMs);
        QVERIFY(!editorWindow.isEmpty());
        const int passes = quillbox.count(QStringLiteral("delete data count"));
        QVERIFY(Xdotool::run({QStringLiteral("windowactivate"), editorWindow}));
        QVERIFY(WindowManager::waitForActive(editorWindow, kPatienceMs));
        // Quillbox has seen itself leave: its keep-records pass runs then.
        QVERIFY2(
            quillbox.waitForCount(QStringLiteral("delete data count"), passes + 1, kPatienceMs),
            qPrintable(quillbox.lines().join(u'\n')));
        ForeignClipboard other;
        QVERIFY(other.xclip(QStringLiteral("text/plain"), "a copy made elsewhere"));
        QVERIFY2(quillbox.waitForCount(QStringLiteral("keyword"), 1, kPatienceMs),
                 qPrintable(quillbox.lines().join(u'\n')));
        QVERIFY(Xdotool::run({QStringLiteral("windowactivate"), window}));
        QVERIFY(WindowManager::waitForActive(window, kPatienceMs));

        // Down goes on from the chosen record, to the one below it.
        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("Down")}));
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), QStringLiteral("oldest copy"), kPatienceMs);
        QVERIFY(quillbox.quitWith(SIGTERM, kPatienceMs));
    }
};

QUILLBOX_E2E_MAIN(TestListSelectionX11)
#include "tst_listselection_x11.moc"
