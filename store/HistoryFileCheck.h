#pragma once

#include <QString>

// Tells a history file that cannot serve (not a database, damaged, without pb_items) from one
// that merely cannot be reached now, and moves the former aside so that recording goes on.
namespace HistoryFileCheck {

// When the file at `path` exists and is unusable, renames it (with its write-ahead log and
// shared-memory files) to a free name beside it, "<name>.unusable-<time>", logs one line
// naming it, and answers that name. Answers the empty text when there is nothing to move:
// no file, a sound history, or one that is only busy, locked or out of reach, which is
// never moved. A file is never deleted.
QString setAsideIfUnusable(const QString& path);

} // namespace HistoryFileCheck
