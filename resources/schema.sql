-- The template history database copied into place when "db.sqlite3" is missing.
CREATE TABLE pb_items (
    uuid TEXT PRIMARY KEY NOT NULL,
    date REAL NOT NULL DEFAULT 0,
    title TEXT,
    type INTEGER NOT NULL DEFAULT 0,
    pb_type TEXT,
    data TEXT,
    app TEXT,
    marked INTEGER NOT NULL DEFAULT 0,
    keyword TEXT
);
CREATE INDEX pb_items_date ON pb_items (date);
PRAGMA user_version = 1;
