#pragma once
// How the provider's sources reach SQLite: through the linked library in the programs, and through the
// routines of the program that loaded it in the loadable extension (extension/), which compiles the same
// sources with WB_SQLITE_EXTENSION and sets sqlite3_api when it is loaded. Include this, never <sqlite3.h>.

#ifdef WB_SQLITE_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3
#else
#include <sqlite3.h>
#endif
