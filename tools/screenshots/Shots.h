#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>

#include <functional>

// The pieces of the screenshot program: each takes its pictures on a throw-away history of
// its own and answers whether every one was written.
namespace Shots {

// The companion panel beside a running Quillbox: widget-*.png.
bool takePanelShots(const QString& folder);
// Quillbox run as a user meets it, with a window manager and a tray: main-*, mini*,
// preferences and tray-menu.png.
bool takeApplicationShots(const QString& folder);
// The history list and the category page shown in this process: list-* and page-*.png, the
// web page served on loopback. It makes the process's one history store, so it comes last.
bool takeViewShots(const QString& folder);

// Writes `picture` as `<folder>/<name>.png` and says so on the standard output; says why not
// on the standard error.
bool save(const QPixmap& picture, const QString& folder, const QString& name);
// Answers `done`; when false, says on the standard error which picture (or pictures) the step
// was for and why it failed, so that no failure goes unsaid.
bool step(bool done, const QString& picture, const QString& why);
// Runs the event loop until `done` holds (answers true) or the time is up (false).
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the event loop for `ms`, so that what was started settles.
void settle(int ms);

// Sample data as other applications put it on the clipboard.
QByteArray photo();            // a small landscape, PNG
QByteArray invoice();          // a one-page PDF as a print dialog writes it
QByteArray letter();           // styled text as a word processor writes it (RTF)
QByteArray releaseNotesPage(); // the web page a URL record previews (HTML)

} // namespace Shots
