#pragma once
// What python3-xlrd reads in one workbook (xlrd_view.py --details), for tests that check our files with a
// reader of their own.

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace xls::test {

// The entry of xlrd_view.py for `path`: {"sheets": [{"cells", "merged", "blanks", "links"}], "names"}, or
// {"error": ...}.
inline QJsonObject xlrdView(const QString& path) {
    // Debian's own interpreter, which has python3-xlrd (a user's python3 first on the PATH may not).
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString script =
        QDir(qEnvironmentVariable("WB_SOURCE_DIR")).filePath(QStringLiteral("xls/tests/writer/xlrd_view.py"));
    QProcess p;
    p.start(python, {script, QStringLiteral("--details"), path});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "xlrd_view.py timed out on " << path.toStdString();
        return {};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    EXPECT_TRUE(doc.isArray() && doc.array().size() == 1) << p.readAllStandardError().toStdString();
    const QJsonObject view = doc.array().at(0).toObject();
    EXPECT_FALSE(view.contains(QStringLiteral("error")))
        << path.toStdString() << ": " << view.value(QStringLiteral("error")).toString().toStdString();
    return view;
}

// The first sheet's entry of a view.
inline QJsonObject firstSheet(const QJsonObject& view) {
    return view.value(QStringLiteral("sheets")).toArray().at(0).toObject();
}

} // namespace xls::test
