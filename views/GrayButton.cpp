/*
 * Keeps a push button's title grey and 13 pixels high. It does this by reapplying its font and
 * palette at construction, on every title change and whenever the application palette changes.
 */
#include "views/GrayButton.h"

#include "views/Colors.h"

#include <QEvent>

GrayButton::GrayButton(QWidget* parent) : QPushButton(parent)
{
    applyStyle();
}

void GrayButton::setTitle(const QString& title)
{
    setText(title);
    applyStyle();
}

void GrayButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange) {
        applyStyle();
    }
}

void GrayButton::applyStyle()
{
    QFont titleFont = font();
    titleFont.setPixelSize(13);
    setFont(titleFont);
    QPalette grey = palette();
    // The grey comes from a default QPalette rather than the button's own. Only the Active and
    // Inactive groups are set, so the Disabled colours stay as they were.
    const QColor ink = Colors::secondaryLabelColor(QPalette());
    for (const auto role : {QPalette::ButtonText, QPalette::WindowText}) {
        grey.setColor(QPalette::Active, role, ink);
        grey.setColor(QPalette::Inactive, role, ink);
    }
    setPalette(grey);
}
