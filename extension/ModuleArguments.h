#pragma once
// The arguments of CREATE VIRTUAL TABLE t USING workbook('Week1.xlsx', 'Sheet1$', HDR=No, Password=...):
// the workbook file, the table as xlsql names it, then options; each as SQLite hands it over, quotes and all.

#include <QString>
#include <QStringList>

namespace extension {

struct ModuleArguments {
    QString file;
    QString table;
    bool header = true;
    QString password;

    // The connection string the provider opens the workbook with.
    QString connectionString() const;

    // Throws std::invalid_argument with a message that shows the form; never repeats a password.
    static ModuleArguments parse(const QStringList& raw);
};

// An argument with its SQL quotes ('...' or "...") taken off; as it is when it has none.
QString unquoted(const QString& argument);

} // namespace extension
