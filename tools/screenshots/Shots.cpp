/*
 * Helpers shared by the screenshot program: `save` writes a grabbed picture as a PNG and reports
 * it, `step` passes a result through and prints why a named picture failed, and `waitFor` and
 * `settle` keep the event loop running while a condition or a time is awaited. `save` reports its
 * failures through `step`, and `settle` is `waitFor` with a condition that never holds, so the
 * whole interval always runs. `photo`, `invoice`, `letter` and `releaseNotesPage` build sample
 * clipboard payloads in memory.
 */
#include "tools/screenshots/Shots.h"

#include "tests/common/TestData.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>

namespace Shots {

// The null check comes first, so a failed grab never reaches the disk. The pieces are joined with
// QDir, so a folder given with or without a trailing slash gives the same path.
bool save(const QPixmap& picture, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!step(!picture.isNull(), name, QStringLiteral("nothing to grab (no window?)")) ||
        !step(picture.save(path), name, QStringLiteral("could not write ") + path)) {
        return false;
    }
    // Flushed at once, so the "wrote" lines keep their order with the failure lines that `step`
    // prints to stderr.
    std::printf("wrote %s\n", qPrintable(path));
    std::fflush(stdout);
    return true;
}

bool step(bool done, const QString& picture, const QString& why)
{
    if (!done) {
        // Flushing stdout before writing to stderr keeps earlier "wrote" lines ahead of this
        // message when both streams go to one log.
        std::fflush(stdout);
        std::fprintf(stderr, "screenshots: %s: %s\n", qPrintable(picture), qPrintable(why));
        std::fflush(stderr);
    }
    return done;
}

// The condition is checked before the deadline, so a condition that already holds answers true
// even with a timeout of 0.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Each pass runs pending events for at most 10 ms, so the condition is rechecked at least
        // that often while events keep arriving.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void settle(int ms)
{
    // The condition never holds, so the loop runs until the deadline and the false result is
    // dropped.
    waitFor([] { return false; }, ms);
}

QByteArray photo()
{
    QImage image(320, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    // The gradient runs top to bottom, over the image's 200-pixel height.
    QLinearGradient sky(0, 0, 0, 200);
    sky.setColorAt(0, QColor(0x4F, 0x9D, 0xE8));
    sky.setColorAt(1, QColor(0xF4, 0xC2, 0x7A));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0x2E, 0x6B, 0x3A));
    painter.setPen(Qt::NoPen);
    // Centred below the bottom edge, at y = 230 with a vertical radius of 90, so only the
    // ellipse's top shows, from y = 140 down.
    painter.drawEllipse(QPoint(90, 230), 160, 90);
    painter.end();
    return TestData::pngBytes(image);
}

// A one-page PDF as a print dialog writes it.
QByteArray invoice()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The writer paints straight into `bytes` through the buffer, so no file is involved.
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    // At 72 dots per inch, one painter unit is one point, so the pixel sizes and coordinates below
    // are in points.
    writer.setResolution(72);
    writer.setTitle(QStringLiteral("Invoice 2026-117"));
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    painter.fillRect(QRect(0, 0, page.width(), 64), QColor(0x2B, 0x57, 0x9A));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(28, 0, page.width(), 64), Qt::AlignVCenter, QStringLiteral("INVOICE"));
    font.setPixelSize(11);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QStringList lines = {QStringLiteral("Invoice 2026-117        16 December 2026"),
                               QString(),
                               QStringLiteral("Design review, 6 h               540.00"),
                               QStringLiteral("Icon set, 24 icons               360.00"),
                               QStringLiteral("Travel                            84.50"),
                               QString(),
                               QStringLiteral("Total (EUR)                      984.50")};
    // The seven lines sit at baselines 100, 120, …, 220, leaving y at 240 after the loop. The rule
    // at y − 50 = 190 falls between the Travel line (180) and the Total line (220).
    int y = 100;
    for (const QString& line : lines) {
        painter.drawText(28, y, line);
        y += 20;
    }
    painter.setPen(QPen(QColor(0x2B, 0x57, 0x9A), 1));
    painter.drawLine(28, y - 50, page.width() - 28, y - 50);
    // Ending the painter finishes the PDF, so `bytes` holds a complete document before it is
    // returned.
    painter.end();
    return bytes;
}

// Styled text as a word processor puts it on the clipboard.
QByteArray letter()
{
    // The doubled backslashes are C++ escapes, so the returned bytes carry single-backslash RTF
    // control words.
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\froman "
           "Times New Roman;}}{\\colortbl;\\red196\\green40\\blue40;\\red43\\green87\\blue154;}"
           "\\f0\\fs36\\b Minutes of the team meeting\\b0\\par\\fs22\\cf2 Wednesday, 16 December"
           "\\cf0\\par\\par\\fs24 We agreed on three things:\\par"
           " 1. The release goes out on \\b Friday\\b0 .\\par"
           " 2. \\i Everyone\\i0  reviews one change a day.\\par"
           " 3. \\ul Open issues\\ulnone  move to the next sprint.\\par\\par"
           "\\cf1\\b Action:\\b0\\cf0  Mira sends the notes to the customer.\\par"
           "\\f1\\fs22 Caf\\'e9 on the corner at 12:30 \\u8212? bring the \\u8364?20 for the "
           "gift.\\par}";
}

QByteArray releaseNotesPage()
{
    // A raw string literal, so the HTML's quotes and the CSS need no escaping. ViewShots serves it
    // on loopback as the URL record's page.
    return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Bookworm release notes</title>
<style>
 body { font-family: "DejaVu Sans", sans-serif; margin: 0; color: #222; background: #fff; }
 header { background: #a80030; color: #fff; padding: 18px 28px; }
 header h1 { margin: 0; font-size: 24px; }
 main { padding: 12px 28px; line-height: 1.5; font-size: 14px; }
 h2 { font-size: 17px; color: #a80030; margin-bottom: 4px; }
 code { background: #f1f1f1; padding: 1px 4px; border-radius: 3px; }
</style></head>
<body><header><h1>Release notes for bookworm</h1></header>
<main>
<h2>What is new in the distribution?</h2>
<p>This release contains over <b>11,089</b> new packages, for a total of 64,419 packages.
Most of the software has been updated: over 43,254 packages.</p>
<h2>Upgrading from bullseye</h2>
<p>Check the sources first, then run <code>apt full-upgrade</code>. Keep a backup of
<code>/etc</code> and of your home folder before you start.</p>
</main></body></html>
)";
}

} // namespace Shots
