#pragma once

#include <QString>
#include <QtGlobal>

// A history of realistic size written straight into a database file, as many runs of the
// application would have left it: keywords of 3 to 25 words; 70% text (a third of it rich
// text with two representations), 15% URLs, 8% files, 7% images; 5% marked; ten source
// applications; one capture every 30 seconds.
namespace HistorySeed {

// Appears in 1% of the keywords and nowhere else, for searches.
inline constexpr const char* kNeedle = "qzx";

struct Summary {
    qint64 records = 0;
    qint64 keywordChars = 0; // UTF-16 code units of all keywords together
};

// Makes the file from the application's template when it is missing.
bool createFromTemplate(const QString& dbPath);

// Appends `count` records to the pb_items of an existing file, in one transaction. The data
// paths point into `dataFolder`; no data file is written.
Summary fill(const QString& dbPath, const QString& dataFolder, int count, quint32 seed = 42);

} // namespace HistorySeed
