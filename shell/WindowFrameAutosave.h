#pragma once

#include <QObject>
#include <QString>

class QWidget;

// A window's frame kept in the user defaults under a name: setting the name restores the frame
// saved under it, when there is one, and every later move and resize is saved.
class WindowFrameAutosave final : public QObject {
    Q_OBJECT
public:
    // Main thread. Setting another name later moves the saving to that name.
    static void setFrameAutosaveName(QWidget* window, const QString& name);
    static QString frameAutosaveName(const QWidget* window);

    // Saves the window's frame under `name` now, and restores a saved one.
    static void saveFrameUsingName(const QWidget* window, const QString& name);
    static bool setFrameUsingName(QWidget* window, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowFrameAutosave(QWidget* window, const QString& name);

    QString name_;
};
