#pragma once
// The object model saves to Windows paths through the drive mapping every program shares.

#include "common/drives/DrivePaths.h"

namespace calc {

using drives::driveFolder;
using drives::hostPathOf;

} // namespace calc
