#pragma once
// One private, headless office per test binary: starting one takes seconds.

#include "calc/XLApp.h"

namespace calc::testing {

// Options for instances that tests start: headless, with a short call limit so that a fault shows fast.
SessionOptions testOptions();

// The binary's shared application component (ckNewInstance, connected on first use).
XLApp& sharedApp();

// A fresh workbook in the shared instance and its first worksheet.
struct Scratch {
    Workbook book;
    Worksheet sheet;
};
Scratch scratchSheet();

} // namespace calc::testing
