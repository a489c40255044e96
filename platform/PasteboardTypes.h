#pragma once

#include <QString>

// Pasteboard type names, as the history database and the message files store them.
namespace PasteboardTypes {

inline const QString String = QStringLiteral("public.utf8-plain-text");
inline const QString RTF = QStringLiteral("public.rtf");
inline const QString RTFD = QStringLiteral("com.apple.flat-rtfd");
inline const QString HTML = QStringLiteral("public.html");
inline const QString PDF = QStringLiteral("com.adobe.pdf");
inline const QString TIFF = QStringLiteral("public.tiff");
inline const QString PNG = QStringLiteral("public.png");
inline const QString URL = QStringLiteral("public.url");
inline const QString FileURL = QStringLiteral("public.file-url");
// Marks an item a password manager asked not to keep; such items are never recorded.
inline const QString Concealed = QStringLiteral("org.nspasteboard.ConcealedType");

} // namespace PasteboardTypes
