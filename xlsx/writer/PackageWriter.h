#pragma once
// A new zip package from the original and one save's changes, through libzip: the entries in their
// original order, each one the save does not change copied still compressed (its bytes as they were, never
// inflated and deflated again), changed parts deflated, removed ones left out. It does not write the file.

#include "xlsx/writer/PartChanges.h"

#include <QByteArray>

namespace xlsx {
class Package;
}

namespace xlsx::writer {

// Throws book::WriteFailed naming the package's file when libzip fails.
QByteArray writePackage(const Package& original, const PartChanges& changes);

} // namespace xlsx::writer
