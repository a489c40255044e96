#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Libraries of ours that the application loads on their first use rather than at start: each
// links a large part of Qt (the web engine, QtPdf) that a start would otherwise pay for before
// its window. A library built into the program (the tests') comes first; otherwise the file
// next to the executable (the build tree) or in the installed library folder beside it. No
// folder comes from the environment or from what is shown.
namespace LateLibrary {

// The library's object that implements `iid`, loaded from `fileName` once per run and kept
// loaded; none when it is missing or does not load (logged once, with `without`, what the user
// then misses). Thread-safe.
QObject* load(const QString& fileName, const char* iid, const QString& without);

template <class Interface> Interface* instance(const QString& fileName, const QString& without)
{
    return qobject_cast<Interface*>(load(fileName, qobject_interface_iid<Interface*>(), without));
}

// The folders searched, in order, for an executable in `applicationDir`.
QStringList searchFolders(const QString& applicationDir);

} // namespace LateLibrary
