#pragma once
// Opening a workbook file for changes by its content: the format's editor picked from its first bytes, as
// formats::open picks the reader. Throws what open throws, and book::ReadOnlyWorkbook for workbooks that can
// be read but not written. The editor then behaves as book/Editor.h says.

#include "book/Editor.h"

#include <QString>
#include <memory>

namespace formats {

std::unique_ptr<book::Editor> openEditor(const QString& path);

} // namespace formats
