// Edits, inserts and deletes on workbooks with formulas, shared formulas, totals, names, merged areas, notes,
// links, validations and conditional formats, checked against the spreadsheet itself: LibreOffice opens our
// saved file and recalculates, and must see what it sees when it makes the same changes to the original.
// python3-xlrd must read our file as it reads LibreOffice's own save of those changes.

#include "testsupport/TestPaths.h"
#include "xls/writer/WorkbookEditor.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <variant>

namespace {

QString helper(const char* name) {
    return QDir(qEnvironmentVariable("WB_SOURCE_DIR"))
        .filePath(QStringLiteral("xls/tests/writer/") + QLatin1String(name));
}

QString python() {
    // The system's interpreter, which has python3-uno and python3-xlrd (a user's own python3 may not).
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

QJsonArray runJson(const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.start(python(), args);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(600000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "timed out: " << args.join(QLatin1Char(' ')).toStdString();
        return {};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    EXPECT_TRUE(doc.isArray()) << args.join(QLatin1Char(' ')).toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return doc.array();
}

// One change, made by our editor on a copy and by LibreOffice on the original.
struct Op {
    enum Kind { Delete, Set } kind;
    int sheet, row, col = 0;
    std::variant<double, QString> value = 0.0;
};
Op del(int sheet, int row) {
    return {Op::Delete, sheet, row};
}
Op set(int sheet, int row, int col, std::variant<double, QString> v) {
    return {Op::Set, sheet, row, col, v};
}

struct Case {
    const char* name;
    QString source;
    std::vector<Op> ops;
};

// A reference to a deleted row reads "#REF!" in our file but "D#REF!" in LibreOffice's own edit, and its
// error codes differ: both are the same fault-free outcome, a reference error.
QJsonValue normalized(const QJsonValue& v) {
    if (v.isString() && (v.toString().contains(QStringLiteral("#REF!")) || v.toString().startsWith(u"Err:")))
        return QStringLiteral("#REF!");
    if (v.isObject()) {
        QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            it.value() = normalized(it.value());
        return o;
    }
    if (v.isArray()) {
        QJsonArray a = v.toArray();
        for (auto it = a.begin(); it != a.end(); ++it)
            *it = normalized(*it);
        return a;
    }
    return v;
}

// The first difference between two views, as a line naming sheet and cell; empty when none.
QString firstDifference(const QJsonObject& ours, const QJsonObject& theirs) {
    if (ours.contains(QStringLiteral("error")) || theirs.contains(QStringLiteral("error")))
        return QStringLiteral("failed: ") + ours.value(QStringLiteral("error")).toString() +
               theirs.value(QStringLiteral("error")).toString();
    const QJsonValue a = normalized(ours), b = normalized(theirs);
    if (a == b)
        return {};
    if (a[QStringLiteral("names")] != b[QStringLiteral("names")])
        return QStringLiteral("names: ours %1, expected %2")
            .arg(QString::fromUtf8(
                     QJsonDocument(a[QStringLiteral("names")].toObject()).toJson(QJsonDocument::Compact)),
                 QString::fromUtf8(
                     QJsonDocument(b[QStringLiteral("names")].toObject()).toJson(QJsonDocument::Compact)));
    const QJsonArray sa = a[QStringLiteral("sheets")].toArray(), sb = b[QStringLiteral("sheets")].toArray();
    for (qsizetype s = 0; s < std::min(sa.size(), sb.size()); ++s) {
        const QJsonArray ca = sa[s][QStringLiteral("cells")].toArray(),
                         cb = sb[s][QStringLiteral("cells")].toArray();
        for (qsizetype i = 0; i < std::max(ca.size(), cb.size()); ++i)
            if (i >= ca.size() || i >= cb.size() || ca[i] != cb[i])
                return QStringLiteral("sheet %1: ours %2, expected %3")
                    .arg(s)
                    .arg(i < ca.size() ? QString::fromUtf8(
                                             QJsonDocument(ca[i].toObject()).toJson(QJsonDocument::Compact))
                                       : QStringLiteral("nothing"),
                         i < cb.size() ? QString::fromUtf8(
                                             QJsonDocument(cb[i].toObject()).toJson(QJsonDocument::Compact))
                                       : QStringLiteral("nothing"));
        if (sa[s][QStringLiteral("notes")] != sb[s][QStringLiteral("notes")])
            return QStringLiteral("sheet %1: notes differ").arg(s);
    }
    return QStringLiteral("sheets differ");
}

// xlrd's view of our file against its view of LibreOffice's own save: formula cells by position (their
// cached results are the spreadsheet's to compute), every other cell by value, merged areas, names.
QString xlrdDifference(const QJsonObject& ours, const QJsonObject& theirs) {
    if (ours.contains(QStringLiteral("error")))
        return QStringLiteral("xlrd cannot read our file: ") + ours.value(QStringLiteral("error")).toString();
    if (ours[QStringLiteral("names")] != theirs[QStringLiteral("names")])
        return QStringLiteral("xlrd names: ours %1, expected %2")
            .arg(
                QString::fromUtf8(
                    QJsonDocument(ours[QStringLiteral("names")].toArray()).toJson(QJsonDocument::Compact)),
                QString::fromUtf8(
                    QJsonDocument(theirs[QStringLiteral("names")].toArray()).toJson(QJsonDocument::Compact)));
    const QJsonArray sa = ours[QStringLiteral("sheets")].toArray(),
                     sb = theirs[QStringLiteral("sheets")].toArray();
    if (sa.size() != sb.size())
        return QStringLiteral("xlrd sheet count");
    for (qsizetype s = 0; s < sa.size(); ++s) {
        if (sa[s][QStringLiteral("merged")] != sb[s][QStringLiteral("merged")])
            return QStringLiteral("xlrd merged areas of sheet %1").arg(s);
        QJsonArray ca = sa[s][QStringLiteral("cells")].toArray(),
                   cb = sb[s][QStringLiteral("cells")].toArray();
        if (ca.size() != cb.size())
            return QStringLiteral("xlrd sheet %1: %2 cells, expected %3")
                .arg(s)
                .arg(ca.size())
                .arg(cb.size());
        for (qsizetype i = 0; i < ca.size(); ++i) {
            const QJsonArray x = ca[i].toArray(), y = cb[i].toArray();
            if (x[0] != y[0] || x[1] != y[1])
                return QStringLiteral("xlrd sheet %1: a cell at row %2, expected at %3")
                    .arg(s)
                    .arg(x[0].toInt())
                    .arg(y[0].toInt());
        }
    }
    return {};
}

// The ops name rows of their moment, as the spreadsheet applies them one after another; our editor takes
// rows as read.
void applyOurs(xls::WorkbookEditor& editor, const std::vector<Op>& ops) {
    std::map<int, std::vector<int>> deleted; // per sheet, as read, ascending
    for (const Op& op : ops) {
        std::vector<int>& gone = deleted[op.sheet];
        int row = op.row;
        for (int d : gone)
            row += d <= row ? 1 : 0;
        if (op.kind == Op::Delete) {
            editor.deleteRow(op.sheet, row);
            gone.insert(std::upper_bound(gone.begin(), gone.end(), row), row);
        } else if (std::holds_alternative<double>(op.value)) {
            editor.setNumber(op.sheet, row, op.col, std::get<double>(op.value));
        } else {
            editor.setText(op.sheet, row, op.col, std::get<QString>(op.value));
        }
    }
    editor.save();
}

QJsonArray officeOps(const std::vector<Op>& ops) {
    QJsonArray out;
    for (const Op& op : ops) {
        QJsonObject o{
            {QStringLiteral("op"), op.kind == Op::Delete ? QStringLiteral("delete") : QStringLiteral("set")},
            {QStringLiteral("sheet"), op.sheet},
            {QStringLiteral("row"), op.row}};
        if (op.kind == Op::Set) {
            o[QStringLiteral("col")] = op.col;
            o[QStringLiteral("value")] = std::holds_alternative<double>(op.value)
                                             ? QJsonValue(std::get<double>(op.value))
                                             : QJsonValue(std::get<QString>(op.value));
        }
        out.append(o);
    }
    return out;
}

TEST(FormulaRoundTrip, OurEditsReadAsTheSpreadsheetsOwn) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    testsupport::ScratchDir dir;
    const QString totals = helper("fixtures/totals.xls");
    const QString corpus = testsupport::corpusDir();
    std::vector<Case> cases = {
        // A row in the middle: totals shrink, the running total meets a deleted row, names, merged area,
        // note, link, validation and conditional format below move up, another sheet's references follow.
        {"middle row", totals, {del(0, 3)}},
        // The first data row holds the first cell of both shared formulas.
        {"first cell of shared formulas", totals, {del(0, 1)}},
        // Every row of the named range: the name and the totals become reference errors.
        {"all data rows", totals, {del(0, 1), del(0, 1), del(0, 1), del(0, 1), del(0, 1), del(0, 1)}},
        // Many rows, deleted bottom up as the provider does, and the empty row between total and merged area.
        {"rows bottom up", totals, {del(0, 9), del(0, 6), del(0, 4), del(0, 2)}},
        // Editing the first cell of a shared formula, a value and a new row below the data.
        {"edit and insert",
         totals,
         {set(0, 1, 2, 5.0), set(0, 2, 1, 25.0), set(0, 7, 0, QStringLiteral("g")), set(0, 7, 1, 70.0)}},
        // Edits and deletes together, in one save.
        {"edit then delete", totals, {set(0, 4, 1, 45.0), del(0, 2), set(0, 2, 2, 1.0)}},
    };
    if (!corpus.isEmpty()) {
        const QString shared = QDir(corpus).filePath(QStringLiteral("poi__SharedFormulaTest.xls"));
        const QString names = QDir(corpus).filePath(QStringLiteral("calamine__issues.xls"));
        cases.push_back({"corpus shared formulas: first cell edited", shared, {set(0, 0, 1, 3.0)}});
        cases.push_back({"corpus shared formulas: rows deleted", shared, {del(0, 0), del(0, 3), del(0, 8)}});
        cases.push_back({"corpus names: rows deleted and inserted",
                         names,
                         {del(0, 1), set(0, 5, 0, 9.0), del(2, 0), set(2, 2, 1, QStringLiteral("z"))}});
    }

    QJsonArray jobs;
    QStringList ourFiles, theirFiles;
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString ours = dir.file(QStringLiteral("ours%1.xls").arg(i));
        const QString theirs = dir.file(QStringLiteral("theirs%1.xls").arg(i));
        ASSERT_TRUE(QFile::copy(cases[i].source, ours)) << cases[i].name;
        QFile::setPermissions(ours, QFile::ReadOwner | QFile::WriteOwner);
        try {
            xls::WorkbookEditor editor(ours);
            applyOurs(editor, cases[i].ops);
        } catch (const std::exception& e) {
            ADD_FAILURE() << cases[i].name << ": " << e.what();
        }
        // Our reader reads what we wrote.
        EXPECT_NO_THROW({
            const xls::Workbook wb = xls::Workbook::open(ours);
            for (int s = 0; s < wb.sheetCount(); ++s)
                wb.sheet(s).cellCount();
        }) << cases[i].name;
        jobs.append(QJsonObject{{QStringLiteral("file"), ours}});
        jobs.append(QJsonObject{{QStringLiteral("file"), cases[i].source},
                                {QStringLiteral("ops"), officeOps(cases[i].ops)},
                                {QStringLiteral("save"), theirs}});
        ourFiles << ours;
        theirFiles << theirs;
    }
    const QJsonArray views = runJson({helper("office_view.py"), dir.file(QStringLiteral("profile"))},
                                     QJsonDocument(jobs).toJson());
    ASSERT_EQ(views.size(), jobs.size());
    const QJsonArray xlrd = runJson(QStringList{helper("xlrd_view.py")} + ourFiles + theirFiles, {});
    ASSERT_EQ(xlrd.size(), 2 * qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString office = firstDifference(views[2 * i].toObject(), views[2 * i + 1].toObject());
        EXPECT_TRUE(office.isEmpty()) << cases[i].name << ": " << office.toStdString();
        const QString reader =
            xlrdDifference(xlrd[i].toObject(), xlrd[qsizetype(cases.size() + i)].toObject());
        EXPECT_TRUE(reader.isEmpty()) << cases[i].name << ": " << reader.toStdString();
    }
}

} // namespace
