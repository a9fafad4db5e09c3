#pragma once
// Decryption of workbook streams protected by FILEPASS.

#include "xls/Globals.h"

#include <QByteArray>
#include <QString>

namespace xls::detail {

// The workbook stream with every record body after FILEPASS decrypted (record headers, BOF, FILEPASS and
// the stream offsets of BOUNDSHEET stay as they are). An empty password tries Excel's default password.
// Throws Encrypted when the password does not fit or the scheme is not supported.
QByteArray decryptWorkbookStream(const RecordStream& stream, const FilePassInfo& filePass, int biffVersion,
                                 const QString& password);

} // namespace xls::detail
