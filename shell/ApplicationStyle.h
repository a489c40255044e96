#pragma once

#include <QIcon>
#include <QProxyStyle>

// The application's look: the desktop's style, with our own image on the clear button of text
// fields. The style's own comes from the icon theme, whose first lookup (every theme folder
// searched, and without a theme every image reader loaded) a start would pay before its window.
class ApplicationStyle final : public QProxyStyle {
    Q_OBJECT
public:
    ApplicationStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    QIcon clear_;
};
