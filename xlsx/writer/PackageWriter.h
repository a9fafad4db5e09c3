#pragma once
// A new zip package from the original and one save's changes, through libzip: the entries in their
// original order, each one the save does not change copied still compressed (its bytes as they were, never
// inflated and deflated again), changed parts deflated (staged ones copied as they were staged), removed
// ones left out. It goes straight into a file: the new package is never whole in memory.

#include "xlsx/writer/PartChanges.h"

#include <cstdio>

namespace xlsx {
class Package;
}

namespace xlsx::writer {

// Writes the package into `out`, from its start (a seekable file, which stays open). Throws
// book::WriteFailed naming the package's file when libzip fails.
void writePackage(const Package& original, const PartChanges& changes, FILE* out);

} // namespace xlsx::writer
