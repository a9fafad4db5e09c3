#pragma once
// The package's bookkeeping that a save may have to change besides the cells: the calculation chain taken
// out (its part, its relationship and its content type), and the workbook asked to be recalculated when it
// is opened.

#include "xlsx/writer/PartChanges.h"

#include <string>

namespace xlsx {
class Package;
}

namespace xlsx::writer {

// The workbook part the package's relationships lead to ("xl/workbook.xml").
std::string workbookPartName(const Package& package);
// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
std::string relationshipsPartOf(const std::string& part);

// Applies dropCalcChain and fullCalcOnLoad of `changes` to the parts they concern. Throws book::Corrupt for
// malformed XML.
void applyPackageChanges(const Package& package, PartChanges& changes);

} // namespace xlsx::writer
