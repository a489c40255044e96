#pragma once

#include <QKeySequenceEdit>
#include <QString>

// A recorder of one key combination tied to a key of the shortcut defaults: it shows what is
// stored there, stores what the user records and removes it when the user clears it. Only a
// combination fit for the whole desktop is stored (Ctrl, Alt or Super; Shift with a function
// key). Escape ends the recording without a change, a bare Backspace or Delete clears the
// shortcut, and Tab moves the focus on as everywhere else.
class ShortcutRecorder final : public QKeySequenceEdit {
    Q_OBJECT
public:
    explicit ShortcutRecorder(QWidget* parent = nullptr);

    void bindToDefaultsKey(const QString& key);
    const QString& defaultsKey() const { return key_; }
    // Whether key presses are taken as a shortcut: from the focus or a click on until Escape,
    // Backspace or Delete.
    bool isRecording() const { return recording_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSequenceChanged(const QKeySequence& sequence);
    void showStored();
    void store(const QKeySequence& sequence);

    QString key_;
    bool updating_ = false;
    bool recording_ = false;
};
