#pragma once

#include <QPushButton>

// A push button whose title is always grey (the secondary label colour) at 13 points.
class GrayButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
public:
    explicit GrayButton(QWidget* parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString& title);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();
};
