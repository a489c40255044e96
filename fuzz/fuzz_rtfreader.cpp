// Feeds arbitrary bytes to the RTF reader. The document it builds must stay within the reader's
// bounds, whatever the input.
#include "richtext/RtfReader.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Fonts and text documents need a GUI application; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QTextDocument document;
    const bool read = RtfReader::read(bytes, document);
    if (read != RtfReader::looksLikeRtf(bytes)) {
        abort();
    }
    if (!read && !document.isEmpty()) {
        abort();
    }
    if (document.characterCount() > RtfReader::maxCharacters + RtfReader::maxParagraphs + 1 ||
        document.blockCount() > RtfReader::maxParagraphs) {
        abort();
    }
    // Reading the same bytes again gives the same text.
    QTextDocument again;
    RtfReader::read(bytes, again);
    if (again.toRawText() != document.toRawText()) {
        abort();
    }
    return 0;
}
