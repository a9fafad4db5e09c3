#pragma once
// How the programs that drive the spreadsheet application start and watch it: one place, so that both
// programs behave alike.

#include "calc/Session.h"

namespace automation {

// Headless when the platform cannot show a window (offscreen, minimal); the default time limits for
// starting an instance and for each call.
calc::SessionOptions sessionOptionsForPlatform();

} // namespace automation
