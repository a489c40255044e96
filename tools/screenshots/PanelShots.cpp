// The companion panel's states: the launch tip, Recents and Marked beside a running `quillbox`
// on a seeded history, edit mode with the height panel, and a row's copy confirmation mid-way.
#include "tools/screenshots/Shots.h"

#include "platform/PasteboardTypes.h"
#include "tests/common/HistoryFile.h"
#include "tests/common/QuillboxProcess.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestData.h"
#include "views/TableView.h"
#include "widget/ListViewController.h"
#include "widget/TodayItemView.h"
#include "widget/TodayViewController.h"
#include "widget/WidgetHost.h"

#include <QDateTime>
#include <QTest>

#include <csignal>
#include <functional>

namespace {

// Pauses, then grabs the whole window and hands it to Shots::save, which reports its own failures;
// answers whether the file was written.
bool shoot(QWidget& window, const QString& folder, const QString& name)
{
    QTest::qWait(400); // animations of the last step end
    return Shots::save(window.grab(), folder, name);
}

QList<HistoryFile::Seed> history()
{
    // Every date in the seeded history counts back from this one moment.
    const double now = QDateTime::currentSecsSinceEpoch();
    const QStringList texts = {
        QStringLiteral("Meeting moved to Thursday, 10:30 in room B"),
        QStringLiteral("https://example.org/quillbox/releases"),
        QStringLiteral("git rebase --onto main feature~3 feature"),
        QStringLiteral("The quick brown fox jumps over the lazy dog"),
        QStringLiteral("SELECT uuid, date FROM pb_items ORDER BY date DESC LIMIT 20;"),
        QStringLiteral("Invoice 2024-117: 1,250.00 EUR due on 30 June"),
        QStringLiteral("ssh -L 8080:localhost:80 build@ci.example.org"),
    };
    const QStringList apps = {QStringLiteral("org.gnome.TextEditor"), QStringLiteral("firefox"),
                              QStringLiteral("org.gnome.Terminal")};
    QList<HistoryFile::Seed> seeds;
    for (int i = 0; i < texts.size(); ++i) {
        HistoryFile::Seed seed;
        // The index is zero-padded to twelve digits; for example, i = 3 gives an id ending in
        // 000000000003. The image below ends in 099, so it never clashes with the seven text
        // records.
        seed.uuid = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        // Records are 47 minutes apart, with the last text the newest. For i = 0 the age is 60 ×
        // 47 × 7 = 19740 s, about 5.5 h, and for i = 6 it is 2820 s. The image, at 30 s, is newer
        // than all of them.
        seed.date = now - 60.0 * 47 * (texts.size() - i);
        // Only the second text starts with "https", so it is the single record of type 3 and
        // carries the URL pasteboard type. Every other text gets type 0 and String.
        seed.type = texts[i].startsWith(u"https") ? 3 : 0;
        seed.pbTypes = {seed.type == 3 ? PasteboardTypes::URL : PasteboardTypes::String};
        seed.data = {texts[i].toUtf8()};
        seed.keyword = texts[i];
        seed.app = apps[i % apps.size()];
        // Marks i = 0, 3 and 6, three of the seven texts. The Marked list needs these to be
        // non-empty before the wait below can succeed.
        seed.marked = i % 3 == 0;
        seeds.append(seed);
    }
    HistoryFile::Seed image;
    image.uuid = QStringLiteral("00000000-0000-4000-8000-000000000099");
    image.date = now - 30;
    image.type = 2;
    image.pbTypes = {PasteboardTypes::PNG};
    image.data = {TestData::pngBytes(40, 30, QColor(0x9C, 0x27, 0xB0))};
    image.app = QStringLiteral("org.gnome.Screenshot");
    seeds.append(image);
    return seeds;
}

} // namespace

bool Shots::takePanelShots(const QString& folder)
{
    // The wildcard names every panel picture, because a failed seed means none of them can be
    // taken.
    const QString all = QStringLiteral("widget-*");
    TempHome home;
    if (!step(HistoryFile::seed(history()), all, QStringLiteral("could not seed the history"))) {
        return false;
    }

    auto* controller = new TodayViewController;
    WidgetHost host(controller, controller);
    host.show();
    if (!step(QTest::qWaitForWindowExposed(&host), all,
              QStringLiteral("the panel's window was not shown"))) {
        return false;
    }
    // Taken before quillbox is started, so the panel has no running app to list from.
    bool ok = shoot(host, folder, QStringLiteral("widget-tip"));

    const QString lists = QStringLiteral("widget-recents, widget-marked, widget-edit");
    QuillboxProcess quillbox;
    // From here on, failures are gathered into `ok` instead of returning, so the later pictures
    // are still attempted and each failure is reported on its own.
    ok &= step(quillbox.start(), lists, QStringLiteral("quillbox did not start watching"));
    controller->checkAppRunning();
    // Polls for up to 10 s until the controller sees the app running and both lists exist and hold
    // rows. A null list counts as not ready.
    ok &= step(Shots::waitFor(
                   [&] {
                       const auto& recent = controller->recentVC()->contents();
                       const auto& marked = controller->markedVC()->contents();
                       return controller->appRunning() && recent && !recent->isEmpty() && marked &&
                              !marked->isEmpty();
                   },
                   10000),
               lists, QStringLiteral("the panel did not get both lists within 10 s"));
    ok &= shoot(host, folder, QStringLiteral("widget-recents"));

    // The right button shows the second list for its picture, and the left button is pressed again
    // afterwards.
    controller->onRightButton();
    ok &= shoot(host, folder, QStringLiteral("widget-marked"));
    controller->onLeftButton();

    // Edit mode is switched off right after its picture, so the click below lands on the plain
    // list.
    host.setEditing(true);
    ok &= shoot(host, folder, QStringLiteral("widget-edit"));
    host.setEditing(false);

    // A row picked: the confirmation half-way, circle and check mark drawn.
    TableView* table = controller->recentVC()->tableView();
    // Gives the end of edit mode time to settle before the row is looked up.
    QTest::qWait(300);
    auto* rowView = table->rowViewAtRow(1, false);
    if (step(rowView != nullptr, QStringLiteral("widget-copied"),
             QStringLiteral("the list has no second row"))) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowView->geometry().center());
        // The grab goes through `save` directly rather than `shoot`, because shoot's extra 400 ms
        // pause would let the confirmation run past the middle.
        QTest::qWait(700);
        ok &= save(host.grab(), folder, QStringLiteral("widget-copied"));
    } else {
        // The failure has already been printed by `step`; only the overall result still has to
        // reflect it.
        ok = false;
    }

    // Every picture is taken by then: a quit that fails is said, and the run still succeeds.
    step(quillbox.quitWith(SIGTERM), QStringLiteral("after widget-copied"),
         QStringLiteral("quillbox did not end with exit status 0 within 5 s of SIGTERM"));
    // Answers true only if every picture was written, and the quit result plays no part.
    return ok;
}
