#pragma once
// Pieces every virtual table of ours gives SQLite alike (the sheets' module, the extension's table list).

#include "provider/SqliteApi.h"

#include <QString>

namespace provider {

// A value's text as SQLite holds it, NULL as an empty string.
inline QString valueText(sqlite3_value* value) {
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(value));
    return text ? QString::fromUtf16(text, sqlite3_value_bytes16(value) / 2) : QString();
}

// xOpen and xClose of a module whose cursors are `Cursor`s (derived from sqlite3_vtab_cursor).
template <class Cursor>
int openCursor(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = new Cursor;
    return SQLITE_OK;
}
template <class Cursor>
int closeCursor(sqlite3_vtab_cursor* cursor) {
    delete static_cast<Cursor*>(cursor);
    return SQLITE_OK;
}

} // namespace provider
