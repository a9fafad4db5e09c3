#pragma once
// Pages 1 and 2 read a SELECT's rows on another thread: a test goes on once they are in (the query open,
// or the failure in the status bar).

#include "provider/WorkbookQuery.h"

#include <QTest>

namespace quillettest {

inline bool waitForRows(const provider::WorkbookQuery& query) {
    return QTest::qWaitFor([&query] { return !query.isLoading(); }, 30000);
}

} // namespace quillettest
