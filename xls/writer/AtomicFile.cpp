/*
 * Lets a callback fill the stream of a replacement file and commits only once it has returned, so
 * a throw on the way skips the commit; ReplaceFailed leaves as WriteFailed, carrying path and
 * reason.
 */
#include "xls/writer/AtomicFile.h"

#include "book/WriteErrors.h"

namespace xls::writer {

void replaceFileAtomically(const QString& path, const std::function<void(FILE*)>& write,
                           const SaveHooks& hooks) {
    try {
        files::FileReplacement file(path, hooks);
        write(file.stream());
        file.commit();
    } catch (const files::ReplaceFailed& e) {
        throw book::WriteFailed(
            path, QStringLiteral("The workbook \u201C%1\u201D could not be saved: %2. The file on disk "
                                 "is unchanged.")
                      .arg(path, e.reason()));
    }
}

} // namespace xls::writer
