#pragma once

#include <QString>
#include <QStringList>

class WebViewFactory;

// Finds the web view library once, on the first web address shown, so a start of the
// application does not load the web engine. A library built into the program (the tests') comes
// first; otherwise the file next to the executable (the build tree) or in the installed library
// folder beside it. No folder comes from the environment or from what is shown.
namespace WebViewLoader {

// The loaded factory, or none when the library is missing or does not load (logged once).
WebViewFactory* factory();

// The library's file name and the folders searched for it, in order, for an executable in
// `applicationDir`.
QString libraryFileName();
QStringList searchFolders(const QString& applicationDir);

} // namespace WebViewLoader
