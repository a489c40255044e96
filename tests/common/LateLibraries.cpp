// The libraries the application loads from files on first use, built into the program.
#include <QtPlugin>

Q_IMPORT_PLUGIN(WebViewPlugin)
Q_IMPORT_PLUGIN(PdfPlugin)
