#pragma once

namespace SQLite {
class Database;
}

// Journaling and schema version of the history file.
namespace HistorySchema {

// The schema version this build writes (PRAGMA user_version).
constexpr int kCurrentVersion = 1;

// Turns on write-ahead logging with synchronous=NORMAL: a committed record survives a crash
// of the process, and the file never needs recovery beyond the log. Then brings an older
// schema up to kCurrentVersion, one step per version. A file without pb_items is left alone.
void prepare(SQLite::Database& connection);

} // namespace HistorySchema
