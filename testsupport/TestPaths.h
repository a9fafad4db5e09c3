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

// Settings, data and cache folders of this test binary's own, beside it ("<binary>-home", the folders ctest
// names too), so that a test run by hand never reads the user's settings or writes into their profile or
// catalog. Call first thing in main, before anything asks where those folders are.
void usePrivateHome(const char* argv0);

// Points WB_SOURCE_DIR (the checkout, where tests find their fixture scripts and stored files) and
// WB_CORPUS_DIR at the folders this binary was built from, unless the environment names others (ctest, CI
// and the corpus runs may), so that a test binary run by hand from any folder finds them. Call first
// thing in main.
void useSourceFolders();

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
