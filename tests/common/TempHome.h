#pragma once

#include <QTemporaryDir>

// Points the XDG folders (data, config, cache, state) at a fresh temporary folder for the life
// of the object, so each test starts on an empty history. Afterwards they point where they did
// before: in a test, into the folder that the test main sealed for the whole process (see
// tests/common/TestMain.h), which also holds this one.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    QString dataHome() const;   // $XDG_DATA_HOME
    QString configHome() const; // $XDG_CONFIG_HOME

private:
    QTemporaryDir dir_;
    QByteArray saved_[4];
};
