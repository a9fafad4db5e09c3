#pragma once
// What the fuzz targets that go through files share: the input written to a file in a folder of the
// process's own (the provider and the writer open workbooks by path), and the connection string for it.

#include <QString>
#include <cstddef>
#include <cstdint>

namespace fuzz {

// A path in a private temporary folder, removed when the process ends; the same for every input.
const QString& inputPath();
// A file of that folder by name, for targets whose checkers go by the file's extension.
QString scratchPath(const QString& fileName);
// Writes the input to `path` (inputPath() unless given) whole; false (the input is skipped) when it cannot.
bool writeInput(const uint8_t* data, size_t size, const QString& path = inputPath());
// A connection string for `path`, the first row naming the fields, as the programs build it.
QString connectionString(const QString& path);

} // namespace fuzz
