#include "xls/Decryption.h"

namespace xls::detail {

QByteArray decryptWorkbookStream(const RecordStream& stream, const FilePassInfo& filePass, int biffVersion,
                                 const QString& password) {
    Q_UNUSED(biffVersion);
    const QString& path = stream.path();
    const QString scheme = encryptionSchemeName(filePass.scheme);
    if (password.isEmpty())
        throw Encrypted(path, QStringLiteral("The workbook \u201C%1\u201D is encrypted (%2); open it with its "
                                             "password.")
                                  .arg(path, scheme),
                        filePass.scheme, false);
    throw Encrypted(path, QStringLiteral("The workbook \u201C%1\u201D is encrypted (%2), which cannot be decrypted "
                                         "here.")
                              .arg(path, scheme),
                    filePass.scheme, true);
}

} // namespace xls::detail
