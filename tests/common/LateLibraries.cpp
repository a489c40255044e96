// The libraries the application loads from files on first use, built into the program, and
// the PDF page drawer of the build tree (the application finds its own beside itself).
#include "shell/PdfRenderProcess.h"

#include <QtPlugin>

Q_IMPORT_PLUGIN(WebViewPlugin)

namespace {

void useBuiltDrawer()
{
    PdfRenderProcess::useProgram(QStringLiteral(QUILLBOX_PDF_RENDER_PATH));
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(useBuiltDrawer)
