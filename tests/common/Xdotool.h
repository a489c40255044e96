#pragma once

#include <QString>
#include <QStringList>

// xdotool as the tests' user at the keyboard and mouse of their X display.
namespace Xdotool {

// Runs xdotool with these arguments; answers whether it succeeded.
bool run(const QStringList& arguments);
// What xdotool printed, trimmed.
QString output(const QStringList& arguments);
// The windows `xdotool search` finds with these arguments, one id a line; a search that an X
// error cut short (a window went meanwhile) is made again.
QStringList search(const QStringList& arguments);
// The first window found, asked until one is or `timeoutMs` has passed; empty for none.
QString waitForWindow(const QStringList& arguments, int timeoutMs = 5000);

} // namespace Xdotool
