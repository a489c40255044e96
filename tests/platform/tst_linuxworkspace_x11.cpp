/*
 * Exercises LinuxWorkspace against a live X11 display. A second xcb connection creates foreign
 * windows and writes the root window's _NET_ACTIVE_WINDOW the way a window manager would. The
 * tests then check which desktop-entry identifier, icon and own-application state the workspace
 * reports. initTestCase writes desktop entries and a tiny icon theme of solid-colour PNGs, so icon
 * lookups are checked by sampling one pixel. Revealing and opening are observed through a fake
 * FileManager1 object on the session bus, QDesktopServices URL handlers, or a throwaway xdg-open
 * script. All test functions share one home, X11 client and workspace, so windows and properties
 * left by one function are still there for the next.
 */
#include "platform/linux/LinuxWorkspace.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Stands in for the file manager on the test's own session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Each ShowItems call appends its whole URI list, so a test can count calls and check the
    // exact list sent in one call.
    QList<QStringList> shown;
public slots:
    // Exported over D-Bus through ExportAllSlots, so the slot's name and parameter types form the
    // method the workspace calls; the startup id is ignored.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        shown.append(uris);
    }
};

// Catches what QDesktopServices would hand to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to open, in arrival order.
    QList<QUrl> opened;
public slots:
    // Must be named "open", because setUrlHandler is given that member name as a string.
    void open(const QUrl& url) { opened.append(url); }
};

// A client of its own that makes windows and plays the window manager's part.
class X11Client {
public:
    // Opens its own connection to the default display, separate from Qt's, so the windows it makes
    // belong to another client as far as the server is concerned; the connection is not checked
    // for errors.
    X11Client() : connection_(xcb_connect(nullptr, nullptr))
    {
        // Uses the first screen in the setup data; every window and property here hangs off its
        // root window.
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }
    ~X11Client() { xcb_disconnect(connection_); }

    // Makes an unmapped 10x10 top-level window, optionally labels it, then waits for the server so
    // the workspace sees the properties at once. A null className leaves WM_CLASS unset, which is
    // how the "window without WM_CLASS" row is built.
    xcb_window_t window(const QByteArray& instance, const QByteArray& className,
                        const QByteArray& gtkApplicationId = {})
    {
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        if (!className.isNull()) {
            // WM_CLASS is two NUL-terminated strings, instance first; "editor" and "ExampleEditor"
            // give 6+1+13+1 = 21 bytes of 8-bit STRING data.
            const QByteArray wmClass = instance + '\0' + className + '\0';
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                                XCB_ATOM_STRING, 8, uint32_t(wmClass.size()), wmClass.data());
        }
        if (!gtkApplicationId.isEmpty()) {
            // Written as an 8-bit UTF8_STRING, with both atoms interned on demand.
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window,
                                atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"), 8,
                                uint32_t(gtkApplicationId.size()), gtkApplicationId.data());
        }
        sync();
        return window;
    }

    // Stores one 32-bit window id as the active window. Passing XCB_WINDOW_NONE keeps the property
    // but with value zero, which differs from clearActive.
    void setActive(xcb_window_t window)
    {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, screen_->root,
                            atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &window);
        sync();
    }

    // Leaves _NET_ACTIVE_WINDOW untouched, so it can go on naming a window that no longer exists.
    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(connection_, window);
        sync();
    }

    // Deletes the property outright, so readers find no active-window information at all.
    void clearActive()
    {
        xcb_delete_property(connection_, screen_->root, atom("_NET_ACTIVE_WINDOW"));
        sync();
    }

private:
    // only_if_exists is 0, so the atom is created when missing. A failed reply yields
    // XCB_ATOM_NONE. The reply is malloc'd by xcb, hence std::free as the deleter.
    xcb_atom_t atom(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name),
                nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // Waits until the server has done everything sent so far.
    void sync()
    {
        // A GetInputFocus round trip: its reply comes only after the server has processed every
        // earlier request on this connection. The reply itself is discarded.
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    // Owned here; the destructor disconnects it.
    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
};

// Creates missing parent folders first. A failing QVERIFY or QCOMPARE inside this helper returns
// from the helper only, not from the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A 16x16 solid fill, matching the theme's single Size=16 folder, so no scaling changes the
// sampled colour.
void writeImage(const QString& path, QColor color)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    QVERIFY(image.save(path, "PNG"));
}

// Renders at 16x16 and reads pixel (8,8); for these one-colour icons that equals e.g.
// QColor(Qt::red).rgb().
QRgb centre(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage().pixel(8, 8);
}

} // namespace

// Each private slot runs in declaration order after initTestCase. The members live for the whole
// run, so bus registrations, URL handlers and the active-window property must be undone by the
// function that sets them.
class TestLinuxWorkspaceX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void activeApplication_data();
    void activeApplication();
    void noActiveWindowGivesTheEmptyText();
    void ownApplicationActive_data();
    void ownApplicationActive();
    void withoutActiveWindowPropertyTheFocusWindowCounts();
    void ownActivationIsFollowed();

    void applicationIconFromAbsolutePath();
    void applicationIconFromTheme();
    void applicationWithoutIcon_data();
    void applicationWithoutIcon();
    void folderAndFileTypeIcons();
    void noFilePackages();

    void revealsThroughTheFileManager();
    void revealFallsBackToTheFolder();
    void opensUrls();
    void tellsWhenNoApplicationOpens_data();
    void tellsWhenNoApplicationOpens();

private:
    // Supplies the folders the desktop entries, icons and theme are written under.
    TempHome home_;
    X11Client x11_;
    LinuxWorkspace workspace_;
    // The red image the Editor entry names by absolute path.
    QString appIconPath_;
};

void TestLinuxWorkspaceX11::initTestCase()
{
    // Everything below talks to X11 directly, so any other platform plugin fails the whole run
    // here.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString apps = home_.dataHome() + QStringLiteral("/applications/");
    appIconPath_ = home_.path() + QStringLiteral("/editor.png");
    writeImage(appIconPath_, Qt::red);
    // Editor has an absolute Icon path and a StartupWMClass. Its action group carries a different
    // Icon, which applicationIconFromAbsolutePath shows is not the one used.
    writeFile(apps + "org.example.Editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Editor\nIcon=" + appIconPath_.toUtf8() +
                  "\nStartupWMClass=ExampleEditor\n[Desktop Action New]\nIcon=other\n");
    writeFile(apps + "org.example.Viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nIcon=quillbox-test-viewer\n");
    // No Icon key, and a file name that window classes match in another case.
    writeFile(apps + "firefox-esr.desktop", "[Desktop Entry]\nType=Application\nName=Firefox\n");
    // In a subfolder; activeApplication expects it as "vendor-tool", the folder joined with a
    // dash.
    writeFile(apps + "vendor/tool.desktop", "[Desktop Entry]\nType=Application\nName=Tool\n");
    // A Hidden entry and a file with no Desktop Entry group; rows further down expect neither to
    // be found.
    writeFile(apps + "gone.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n");
    writeFile(apps + "broken.desktop", "not an entry\n");

    // A small icon theme of our own.
    const QString theme = home_.path() + QStringLiteral("/icons/quillboxtest/");
    // One fixed 16-pixel directory, so each name below resolves to exactly one PNG.
    writeFile(theme + "index.theme",
              "[Icon Theme]\nName=quillboxtest\nDirectories=16\n[16]\nSize=16\nType=Fixed\n");
    writeImage(theme + "16/quillbox-test-viewer.png", Qt::blue);
    writeImage(theme + "16/folder.png", Qt::yellow);
    writeImage(theme + "16/text-plain.png", Qt::green);
    // Cyan is the generic office-document icon that the pdf lookup is expected to fall back on.
    writeImage(theme + "16/x-office-document.png", Qt::cyan);
    // Both settings are process-wide, so theme lookups anywhere in the application resolve against
    // this theme.
    QIcon::setThemeSearchPaths({home_.path() + QStringLiteral("/icons")});
    QIcon::setThemeName(QStringLiteral("quillboxtest"));
}

void TestLinuxWorkspaceX11::activeApplication_data()
{
    QTest::addColumn<QByteArray>("instance");
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<QByteArray>("gtkId");
    // nullopt means an active window whose application has no entry; an empty string, in
    // noActiveWindowGivesTheEmptyText, means no active window.
    QTest::addColumn<std::optional<QString>>("identifier");
    using Id = std::optional<QString>;
    QTest::newRow("StartupWMClass") << QByteArray("editor") << QByteArray("ExampleEditor")
                                    << QByteArray() << Id("org.example.Editor");
    // The class "Firefox-ESR" finds firefox-esr.desktop regardless of case.
    QTest::newRow("class names the id, other case")
        << QByteArray("Navigator") << QByteArray("Firefox-ESR") << QByteArray()
        << Id("firefox-esr");
    QTest::newRow("instance names the id")
        << QByteArray("firefox-esr") << QByteArray("Browser") << QByteArray() << Id("firefox-esr");
    // "viewer" matches only the last dot-separated part of org.example.Viewer.
    QTest::newRow("last part of a reverse-domain id")
        << QByteArray("viewer") << QByteArray("Viewer") << QByteArray() << Id("org.example.Viewer");
    QTest::newRow("entry in a subfolder") << QByteArray("vendor-tool") << QByteArray("Vendor-tool")
                                          << QByteArray() << Id("vendor-tool");
    // Both WM_CLASS parts name firefox-esr, yet the GTK application id decides.
    QTest::newRow("GTK application id wins")
        << QByteArray("firefox-esr") << QByteArray("firefox-esr")
        << QByteArray("org.example.Viewer") << Id("org.example.Viewer");
    QTest::newRow("no matching entry")
        << QByteArray("nosuchapp") << QByteArray("NoSuchApp") << QByteArray() << Id();
    QTest::newRow("hidden entry does not count")
        << QByteArray("gone") << QByteArray("Gone") << QByteArray() << Id();
    QTest::newRow("window without WM_CLASS")
        << QByteArray() << QByteArray() << QByteArray() << Id();
}

void TestLinuxWorkspaceX11::activeApplication()
{
    QFETCH(QByteArray, instance);
    QFETCH(QByteArray, className);
    QFETCH(QByteArray, gtkId);
    QFETCH(std::optional<QString>, identifier);
    // Each row adds a window and never destroys it; only the one just made active matters.
    x11_.setActive(x11_.window(instance, className, gtkId));
    QCOMPARE(workspace_.activeApplicationIdentifier(), identifier);
}

void TestLinuxWorkspaceX11::noActiveWindowGivesTheEmptyText()
{
    x11_.setActive(x11_.window("firefox-esr", "firefox-esr"));
    QCOMPARE(workspace_.activeApplicationIdentifier(), std::optional<QString>("firefox-esr"));
    // The property is present but holds no window.
    x11_.setActive(XCB_WINDOW_NONE);
    QCOMPARE(workspace_.activeApplicationIdentifier(), std::optional<QString>(QString()));
    // The property is gone entirely; the answer is still the empty string.
    x11_.clearActive();
    QCOMPARE(workspace_.activeApplicationIdentifier(), std::optional<QString>(QString()));
    // The window manager has not caught up with a window that is gone.
    const xcb_window_t closed = x11_.window("firefox-esr", "firefox-esr");
    x11_.setActive(closed);
    x11_.destroy(closed);
    // A stale id naming a destroyed window counts as no active window, not as an unknown
    // application.
    QCOMPARE(workspace_.activeApplicationIdentifier(), std::optional<QString>(QString()));
}

void TestLinuxWorkspaceX11::applicationIconFromAbsolutePath()
{
    // Red proves the main group's absolute path won over the action's Icon.
    const QIcon icon = workspace_.iconForApplication(QStringLiteral("org.example.Editor"));
    QVERIFY(!icon.isNull());
    QCOMPARE(centre(icon), QColor(Qt::red).rgb());
}

void TestLinuxWorkspaceX11::applicationIconFromTheme()
{
    const QIcon icon = workspace_.iconForApplication(QStringLiteral("org.example.Viewer"));
    QVERIFY(!icon.isNull());
    QCOMPARE(centre(icon), QColor(Qt::blue).rgb());
}

void TestLinuxWorkspaceX11::applicationWithoutIcon_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::newRow("entry without Icon=") << "firefox-esr";
    QTest::newRow("no such entry") << "org.example.Missing";
    QTest::newRow("hidden entry") << "gone";
    // An empty identifier also yields a null icon rather than any default.
    QTest::newRow("empty identifier") << "";
}

void TestLinuxWorkspaceX11::applicationWithoutIcon()
{
    QFETCH(QString, identifier);
    QVERIFY(workspace_.iconForApplication(identifier).isNull());
}

void TestLinuxWorkspaceX11::folderAndFileTypeIcons()
{
    QCOMPARE(centre(workspace_.folderIcon()), QColor(Qt::yellow).rgb());
    // "txt" resolves to the theme's text-plain icon.
    QCOMPARE(centre(workspace_.iconForFileType(QStringLiteral("txt"))), QColor(Qt::green).rgb());
    // No "application-pdf" in the theme: the generic icon of the type.
    QCOMPARE(centre(workspace_.iconForFileType(QStringLiteral("pdf"))), QColor(Qt::cyan).rgb());
}

void TestLinuxWorkspaceX11::noFilePackages()
{
    // The home folder is an ordinary directory, not reported as a package.
    QVERIFY(!workspace_.isFilePackage(home_.path()));
}

void TestLinuxWorkspaceX11::revealsThroughTheFileManager()
{
    FakeFileManager manager;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Both the object path and the well-known name must be registered for calls to reach the fake.
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    int noApplication = 0;
    // Both files go to the file manager in one call, and the space must arrive percent-encoded as
    // %20.
    workspace_.revealFiles(
        {QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")), QUrl::fromLocalFile("/tmp/c")},
        [&] { ++noApplication; });
    // QTRY is needed because the D-Bus call arrives through the event loop.
    QTRY_COMPARE(manager.shown.size(), 1);
    QCOMPARE(manager.shown.first(), (QStringList{QStringLiteral("file:///tmp/a%20b.txt"),
                                                 QStringLiteral("file:///tmp/c")}));
    QCOMPARE(noApplication, 0);

    // Removed so later tests find no file manager and take the folder fallback.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

void TestLinuxWorkspaceX11::revealFallsBackToTheFolder()
{
    UrlCatcher catcher;
    // No FileManager1 is registered now, so revealing should open the shared parent folder /tmp/x
    // once, through QDesktopServices. The callback fails the test because the handler counts as an
    // application.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    workspace_.revealFiles({QUrl::fromLocalFile(QStringLiteral("/tmp/x/a.txt")),
                            QUrl::fromLocalFile(QStringLiteral("/tmp/x/b.txt"))},
                           [] { QFAIL("the folder has its application"); });
    QTRY_COMPARE(catcher.opened.size(), 1);
    QCOMPARE(catcher.opened.first(), QUrl::fromLocalFile(QStringLiteral("/tmp/x")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestLinuxWorkspaceX11::opensUrls()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    int noApplication = 0;
    // Compared without waiting, so openUrl must reach the https handler before it returns.
    workspace_.openUrl(QUrl(QStringLiteral("https://example.org/a")), [&] { ++noApplication; });
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/a"))});
    QCOMPARE(noApplication, 0);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// The desktop's launcher as the user's PATH has it: none at all, one that finds no
// application (xdg-open's exit code 3), one that opens.
void TestLinuxWorkspaceX11::tellsWhenNoApplicationOpens_data()
{
    QTest::addColumn<int>("launcherExit"); // -1: no launcher on the PATH
    QTest::addColumn<bool>("reveal");
    QTest::addColumn<bool>("told");
    // Every row except a launcher exiting 0 expects exactly one report.
    QTest::newRow("no launcher") << -1 << false << true;
    QTest::newRow("no launcher, reveal") << -1 << true << true;
    QTest::newRow("launcher without application") << 3 << false << true;
    QTest::newRow("launcher without file manager") << 3 << true << true;
    QTest::newRow("launcher that opens") << 0 << false << false;
}

void TestLinuxWorkspaceX11::tellsWhenNoApplicationOpens()
{
    QFETCH(int, launcherExit);
    QFETCH(bool, reveal);
    QFETCH(bool, told);
    // Holds the fake xdg-open and the file it writes; removed when the test ends.
    QTemporaryDir bin;
    const QString launched = bin.filePath(QStringLiteral("launched"));
    if (launcherExit >= 0) {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script records its first argument in "launched" and exits with the row's code; the
        // shebang uses an absolute /bin/sh, so it runs despite the emptied PATH.
        script.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\nexit %2\n")
                         .arg(launched)
                         .arg(launcherExit)
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    // PATH is replaced, not extended, so the only xdg-open to be found is this script, or none.
    qputenv("PATH", QFile::encodeName(bin.path()));
    // No file manager on the bus either: revealing falls back to opening the folder.
    QDBusConnection::sessionBus().unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    int noApplication = 0;
    if (reveal) {
        workspace_.revealFiles({QUrl::fromLocalFile(QStringLiteral("/tmp/x/a.txt"))},
                               [&] { ++noApplication; });
    } else {
        workspace_.openUrl(QUrl(QStringLiteral("https://example.org/b")), [&] { ++noApplication; });
    }
    if (launcherExit >= 0) {
        // Proves the launcher was actually run before its exit code is judged.
        QTRY_VERIFY(QFile::exists(launched));
    }
    // First wait for the expected count. Then wait half a second and compare again, so a report
    // that comes late or twice still fails; with told false the first QTRY passes at once and only
    // the second check catches a stray report.
    QTRY_COMPARE(noApplication, told ? 1 : 0);
    QTest::qWait(500);
    QCOMPARE(noApplication, told ? 1 : 0);
    // Restores the PATH saved above for the rest of the run.
    qputenv("PATH", path);
}

void TestLinuxWorkspaceX11::ownApplicationActive_data()
{
    QTest::addColumn<QString>("active"); // which window _NET_ACTIVE_WINDOW names
    QTest::addColumn<bool>("own");
    QTest::newRow("our window") << "window" << true;
    QTest::newRow("our dialog") << "dialog" << true;
    // Popup menus and windows that bypass the window manager do not count as the application being
    // active.
    QTest::newRow("our menu") << "popup" << false;
    QTest::newRow("our tray icon") << "tray icon" << false;
    QTest::newRow("another application's window") << "foreign" << false;
    QTest::newRow("no window") << "none" << false;
}

void TestLinuxWorkspaceX11::ownApplicationActive()
{
    QFETCH(QString, active);
    QFETCH(bool, own);
    QWindow window;
    QWindow dialog;
    dialog.setFlags(Qt::Dialog);
    QWindow popup;
    popup.setFlags(Qt::Popup);
    QWindow trayIcon;
    // Frameless and bypassing the window manager.
    trayIcon.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    for (QWindow* each : {&window, &dialog, &popup, &trayIcon}) {
        // create() gives each window a native X id without showing it, so _NET_ACTIVE_WINDOW can
        // name it.
        each->create();
    }
    const QHash<QString, xcb_window_t> windows{
        {QStringLiteral("window"), xcb_window_t(window.winId())},
        {QStringLiteral("dialog"), xcb_window_t(dialog.winId())},
        {QStringLiteral("popup"), xcb_window_t(popup.winId())},
        {QStringLiteral("tray icon"), xcb_window_t(trayIcon.winId())},
        {QStringLiteral("foreign"), x11_.window("editor", "ExampleEditor")},
        {QStringLiteral("none"), XCB_WINDOW_NONE}};
    // "none" maps to XCB_WINDOW_NONE, so the property holds zero rather than being absent.
    x11_.setActive(windows.value(active));
    QCOMPARE(workspace_.isOwnApplicationActive(), own);
}

void TestLinuxWorkspaceX11::withoutActiveWindowPropertyTheFocusWindowCounts()
{
    // With the property absent, Qt's focus window becomes the evidence.
    x11_.clearActive();
    QWindow window;
    window.show();
    window.requestActivate();
    // Focus arrives only after the server and any window manager react, hence the wait.
    QTRY_COMPARE(QGuiApplication::focusWindow(), &window);
    QVERIFY(workspace_.isOwnApplicationActive());
    // A window manager that keeps the property is believed over Qt's focus.
    x11_.setActive(x11_.window("editor", "ExampleEditor"));
    QVERIFY(!workspace_.isOwnApplicationActive());
    // Deleted again so later tests do not inherit a foreign active window.
    x11_.clearActive();
}

// The observer is called once at once with the current answer, then only when the answer flips,
// and never after dispose.
void TestLinuxWorkspaceX11::ownActivationIsFollowed()
{
    QWindow window;
    window.create();
    const xcb_window_t foreign = x11_.window("editor", "ExampleEditor");
    x11_.setActive(foreign);
    QList<bool> changes;
    // The callback stays registered while the subscription is alive.
    Subscription subscription =
        workspace_.observeOwnApplicationActive([&](bool active) { changes.append(active); });
    QCOMPARE(changes, QList<bool>{false}); // the answer now, at once
    changes.clear();
    x11_.setActive(xcb_window_t(window.winId()));
    // Notifications arrive asynchronously, so the test waits.
    QTRY_COMPARE(changes, QList<bool>{true});
    // Changes that leave the answer as it was are not told.
    x11_.setActive(xcb_window_t(window.winId()));
    x11_.setActive(foreign);
    QTRY_COMPARE(changes, (QList<bool>{true, false}));
    // Switching from a foreign window to none leaves the answer false, so nothing may be reported.
    x11_.setActive(XCB_WINDOW_NONE);
    QTest::qWait(100);
    QCOMPARE(changes, (QList<bool>{true, false}));
    subscription.dispose();
    // After dispose, even a flip back to true must not reach the callback.
    x11_.setActive(xcb_window_t(window.winId()));
    QTest::qWait(100);
    QCOMPARE(changes, (QList<bool>{true, false}));
}

// Supplies main for this GUI test.
QUILLBOX_TEST_MAIN(TestLinuxWorkspaceX11)
#include "tst_linuxworkspace_x11.moc"
