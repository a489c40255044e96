/*
 * Builds synthetic clipboard histories for benchmarks. createFromTemplate copies the application's
 * template database into place once. fill appends random rows to pb_items inside one transaction,
 * drawing keywords from a fixed word list and sources from a fixed application list. Every random
 * choice comes from one generator seeded by the caller, so a seed repeats the types, keywords,
 * apps and marks; only the uuids differ between runs.
 */
#include "bench/common/HistorySeed.h"

#include "platform/PasteboardTypes.h"
#include "resources/Resources.h"
#include "store/PBContent.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QUuid>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace {

const QStringList kApps = {QStringLiteral("org.mozilla.firefox"),
                           QStringLiteral("org.gnome.TextEditor"),
                           QStringLiteral("code"),
                           QStringLiteral("org.kde.konsole"),
                           QStringLiteral("libreoffice-writer"),
                           QStringLiteral("thunderbird"),
                           QStringLiteral("org.gnome.Nautilus"),
                           QStringLiteral("chromium"),
                           QStringLiteral("org.telegram.desktop"),
                           QStringLiteral("gimp")};

const QStringList kWords = {
    QStringLiteral("meeting"),  QStringLiteral("invoice"),   QStringLiteral("the"),
    QStringLiteral("project"),  QStringLiteral("return"),    QStringLiteral("function"),
    QStringLiteral("address"),  QStringLiteral("tomorrow"),  QStringLiteral("password"),
    QStringLiteral("build"),    QStringLiteral("release"),   QStringLiteral("notes"),
    QStringLiteral("draft"),    QStringLiteral("value"),     QStringLiteral("table"),
    QStringLiteral("a"),        QStringLiteral("of"),        QStringLiteral("and"),
    QStringLiteral("customer"), QStringLiteral("schedule"),  QStringLiteral("to"),
    QStringLiteral("is"),       QStringLiteral("configure"), QStringLiteral("we"),
    QStringLiteral("deadline"), QStringLiteral("for"),       QStringLiteral("update"),
    QStringLiteral("review"),   QStringLiteral("with"),      QStringLiteral("server"),
    QStringLiteral("in"),       QStringLiteral("report")};

// Words are drawn with replacement and separated by single spaces; a count of 0 gives an empty
// string.
QString words(QRandomGenerator& random, int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += QLatin1Char(' ');
        }
        text += kWords[random.bounded(kWords.size())];
    }
    return text;
}

// For example, "build notes" becomes "build-notes".
QString slug(QRandomGenerator& random, int count)
{
    QString text = words(random, count);
    text.replace(QLatin1Char(' '), QLatin1Char('-'));
    return text;
}

} // namespace

namespace HistorySeed {

bool createFromTemplate(const QString& dbPath)
{
    // An existing file is left as it is, so a history filled earlier survives another prepare().
    if (QFileInfo::exists(dbPath)) {
        return true;
    }
    // The copy is then set to owner read and write only, so fill can open it read-write.
    return QFile::copy(Resources::templateDatabasePath(), dbPath) &&
           QFile::setPermissions(dbPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

Summary fill(const QString& dbPath, const QString& dataFolder, int count, quint32 seed)
{
    SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READWRITE);
    // If commit() is never reached, for example because an insert throws, the transaction rolls
    // back when it goes out of scope.
    SQLite::Transaction transaction(db);
    // The title is the literal '', so the eight placeholders map to bind indices 1 to 8.
    SQLite::Statement insert(db, "INSERT INTO pb_items (uuid, date, title, type, pb_type, data, "
                                 "app, marked, keyword) VALUES (?, ?, '', ?, ?, ?, ?, ?, ?)");
    QRandomGenerator random(seed);
    Summary summary;
    const double start = 1.7e9;
    for (int i = 0; i < count; ++i) {
        // The uuid comes from QUuid, not from the seeded generator.
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString stem = dataFolder + QLatin1Char('/') + uuid;
        // The roll splits 0–99: below 23 is rich text, 23–69 plain text, 70–84 a URL, 85–92 a
        // file, 93–99 an image.
        const int roll = random.bounded(100);
        qint64 type = PBContent::Text;
        QStringList types;
        QStringList paths;
        QString keyword;
        if (roll < 70) {
            // 3 plus a draw of 0–22 gives 3 to 25 words.
            keyword = words(random, 3 + random.bounded(23));
            // Only text records whose index is a multiple of 100 get the needle, inserted at any
            // position, possibly inside a word.
            if (i % 100 == 0) {
                keyword.insert(random.bounded(keyword.size()), QLatin1String(kNeedle));
            }
            const bool rich = roll < 23;
            types = rich ? QStringList{PasteboardTypes::HTML, PasteboardTypes::String}
                         : QStringList{PasteboardTypes::String};
            // Rich records get two paths, ".html" and " 2.data", in the same order as their two
            // types.
            paths.append(stem + (rich ? QStringLiteral(".html") : QStringLiteral(".txt")));
            if (rich) {
                paths.append(stem + QStringLiteral(" 2.data"));
            }
        } else if (roll < 85) {
            type = PBContent::Url;
            types = {PasteboardTypes::URL, PasteboardTypes::String};
            paths = {stem + QStringLiteral(".txt"), stem + QStringLiteral(" 2.data")};
            // 2 plus a draw of 0–4 gives slugs of 2 to 6 words.
            keyword = QStringLiteral("https://example.org/") + slug(random, 2 + random.bounded(5));
        } else if (roll < 93) {
            type = PBContent::File;
            types = {PasteboardTypes::FileURL};
            paths = {stem + QStringLiteral(".txt")};
            keyword = QStringLiteral("file:///home/user/Documents/") +
                      slug(random, 1 + random.bounded(4)) + QStringLiteral(".odt");
        } else {
            // Images get no keyword, so they add nothing to keywordChars.
            type = PBContent::Image;
            types = {PasteboardTypes::PNG};
            paths = {stem + QStringLiteral(".png")};
        }
        // QString::size counts UTF-16 code units, matching the field's definition.
        summary.keywordChars += keyword.size();
        insert.bind(1, uuid.toStdString());
        // One capture every 30 seconds from 1.7e9, e.g. i = 2 gives 1700000060.
        insert.bind(2, start + i * 30.0);
        insert.bind(3, static_cast<int64_t>(type));
        insert.bind(4, types.join(QLatin1Char('|')).toStdString());
        insert.bind(5, paths.join(QLatin1Char('|')).toStdString());
        insert.bind(6, kApps[random.bounded(kApps.size())].toStdString());
        // A one-in-20 draw marks the record.
        insert.bind(7, random.bounded(20) == 0 ? 1 : 0);
        insert.bind(8, keyword.toStdString());
        insert.exec();
        // Resetting lets the same prepared statement run again with new bindings.
        insert.reset();
        ++summary.records;
    }
    // One commit for all rows makes the whole fill a single write.
    transaction.commit();
    return summary;
}

} // namespace HistorySeed
