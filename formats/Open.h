#pragma once
// Opening a workbook by its content, whatever its format: the layer above both readers, so that the model
// (book/) knows neither.
//
// open() decides the format from the file's first bytes, never from its name: a compound file (OLE2) is an
// Excel 97-2003 or 5.0/95 workbook (xls/), a zip package an Open XML workbook (xlsx/). Anything else, and the
// formats recognised but not read (.xlsb, .ods), throw book::NotAWorkbook naming the file; damaged files
// throw book::Corrupt, unreadable ones book::Error. The workbook then behaves as book/Workbook.h says.

#include "book/Workbook.h"

#include <QString>
#include <memory>

namespace formats {

// `password` opens an encrypted .xls, or an Open XML workbook saved with a password (a compound file holding
// the encrypted package, decrypted in memory); both are read-only. A missing or wrong password throws
// xls::Encrypted.
std::unique_ptr<book::Workbook> open(const QString& path, const QString& password = {});

} // namespace formats
