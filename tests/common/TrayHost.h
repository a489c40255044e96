#pragma once

#include <QProcess>
#include <QString>

// A real XEmbed system tray (trayer) at the top right of the test's X display, and the user's
// clicks on Quillbox's icon in it.
class TrayHost {
public:
    TrayHost() = default;
    ~TrayHost(); // ends the tray
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    static bool isInstalled();
    // Starts the tray and waits until its window is there.
    bool start();

    // Quillbox's icon window, once the tray has taken it in; empty when it does not.
    QString quillboxIcon() const;
    // Clicks the icon and waits until the menu is on screen; answers the menu's window, empty
    // when none came.
    QString openMenu() const;
    // Opens the menu and chooses the entry `steps` down (negative: up from the end).
    bool chooseFromMenu(int steps) const;
    // Closes the open `menu` with Escape and, as soon as it is gone, clicks the icon once more;
    // answers the menu that came of that one click, empty when none came.
    QString closeAndClickAgain(const QString& menu) const;

private:
    QProcess tray_;
};
