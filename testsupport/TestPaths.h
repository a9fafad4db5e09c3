#pragma once
// Where tests find the shared corpus of real workbooks and a scratch folder of their own.

#include <QString>
#include <QTemporaryDir>

#include <ostream>

// Readable QString values in GoogleTest's failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace testsupport {

// Folder of real .xls files with MANIFEST.tsv and expected/; empty when it is not beside the tree.
QString corpusDir();

// A fresh temporary folder removed when the object dies; fails the test when it cannot be made.
class ScratchDir {
public:
    ScratchDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

} // namespace testsupport
