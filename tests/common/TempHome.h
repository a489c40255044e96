#pragma once

#include <QTemporaryDir>

// Points the XDG folders (data, config, cache, runtime) at a fresh temporary folder for the
// life of the object, so a test never touches the user's history.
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
