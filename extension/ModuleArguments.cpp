/*
 * Turns the raw argument texts of a virtual table into a checked file, table, header flag and
 * password, and these into the provider's connection string. The file and table go by position,
 * the options after them by key in either order, with unquoted taking the quotes off. Whatever
 * parse cannot accept goes to refuse, which throws, so a caller gets complete arguments or none.
 */
#include "extension/ModuleArguments.h"

#include "dataset/ConnectionStringSyntax.h"
#include "provider/ConnectionString.h"

#include <stdexcept>

namespace extension {
namespace {

const char16_t kForm[] = u"write CREATE VIRTUAL TABLE sales USING workbook('Week1.xlsx', 'Sheet1$'), then "
                         u"HDR=No or Password='...' if needed";

[[noreturn]] void refuse(const QString& why) {
    throw std::invalid_argument(
        QStringLiteral("workbook: %1; %2.").arg(why, QString::fromUtf16(kForm)).toStdString());
}

} // namespace

QString unquoted(const QString& argument) {
    const QString text = argument.trimmed();
    if (text.size() >= 2 && (text.front() == u'\'' || text.front() == u'"') && text.back() == text.front()) {
        QString inner = text.mid(1, text.size() - 2);
        // A doubled quote inside stands for one: 'Ann''s.xls' gives Ann's.xls. Only the kind of
        // quote that encloses the text is halved.
        inner.replace(QString(2, text.front()), QString(text.front()));
        return inner;
    }
    // A table named as in xlsql's SQL: [Sheet1$]
    if (text.size() >= 2 && text.front() == u'[' && text.back() == u']')
        return text.mid(1, text.size() - 2);
    return text;
}

ModuleArguments ModuleArguments::parse(const QStringList& raw) {
    if (raw.size() < 2)
        refuse(raw.isEmpty() ? QStringLiteral("name the workbook file and its table")
                             : QStringLiteral("name the table of the workbook too"));
    ModuleArguments args;
    args.file = unquoted(raw[0]);
    args.table = unquoted(raw[1]);
    // Tested after unquoting, so that '' is refused as well.
    if (args.file.isEmpty() || args.table.isEmpty())
        refuse(QStringLiteral("the workbook file and the table cannot be empty"));
    bool headerGiven = false, passwordGiven = false;
    for (qsizetype i = 2; i < raw.size(); ++i) {
        const QString option = raw[i].trimmed();
        const qsizetype equals = option.indexOf(u'=');
        const QString key = equals < 0 ? unquoted(option) : option.left(equals).trimmed();
        // Only the first = splits the option, so Password='a=b' gives a=b.
        const QString value = equals < 0 ? QString() : unquoted(option.mid(equals + 1));
        // The flag, not the value, tells a repeat: HDR=Yes leaves header at its default, yet a
        // second HDR must still be refused.
        if (key.compare(u"HDR", Qt::CaseInsensitive) == 0 && !headerGiven) {
            headerGiven = true;
            if (value.compare(u"Yes", Qt::CaseInsensitive) == 0)
                args.header = true;
            else if (value.compare(u"No", Qt::CaseInsensitive) == 0)
                args.header = false;
            else
                refuse(QStringLiteral("HDR must be Yes or No, not \"%1\"").arg(value));
        } else if (key.compare(u"Password", Qt::CaseInsensitive) == 0 && !passwordGiven && equals >= 0) {
            passwordGiven = true;
            args.password = value;
        } else if (key.compare(u"HDR", Qt::CaseInsensitive) == 0 ||
                   key.compare(u"Password", Qt::CaseInsensitive) == 0) {
            refuse(QStringLiteral("%1 is given twice").arg(key));
        } else {
            // Only the position: the text may be a password put in the wrong place.
            refuse(QStringLiteral("argument %1 is no option this module knows").arg(i + 1));
        }
    }
    return args;
}

QString ModuleArguments::connectionString() const {
    // One arg call fills all three places in a single pass, so a %3 within the file name stays as
    // it is.
    QString text = QStringLiteral("Provider=%1;Data Source=%2;Extended Properties=\"Excel 8.0;HDR=%3;\"")
                       .arg(QString::fromUtf16(provider::kProviderName), provider::dataSourceValue(file),
                            header ? QStringLiteral("Yes") : QStringLiteral("No"));
    // OpenWorkbook also uses this text as its key for sharing a workbook, so an option that
    // changes how the file is read must show up in it. The table is left out, which lets the
    // tables of one file share.
    if (!password.isEmpty())
        text += QStringLiteral(";Password=") + dataset::connectionStringValue(password);
    return text;
}

} // namespace extension
