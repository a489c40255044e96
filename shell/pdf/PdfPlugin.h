#pragma once

#include "shell/pdf/PdfReader.h"

#include <QObject>

// QtPdf's side of the PDF icons and previews.
class PdfPlugin final : public QObject, public PdfReader {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PdfReader_iid)
    Q_INTERFACES(PdfReader)
public:
    using QObject::QObject;

    QSizeF firstPage(QIODevice& device, QSize bound, QImage* image) override;
};
