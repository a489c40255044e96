#pragma once

#include <QKeySequenceEdit>
#include <QString>

// A recorder of one key combination tied to a key of the shortcut defaults: it shows what is
// stored there, stores what the user records and removes it when the user clears it.
class ShortcutRecorder final : public QKeySequenceEdit {
    Q_OBJECT
public:
    explicit ShortcutRecorder(QWidget* parent = nullptr);

    void bindToDefaultsKey(const QString& key);
    const QString& defaultsKey() const { return key_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onSequenceChanged(const QKeySequence& sequence);
    void showStored();

    QString key_;
    bool updating_ = false;
};
