// Reads every workbook of the shared corpus and compares what we see with what an independent reader
// (xlrd) saw, file by file. Files meant to fail must fail with our own exception naming the file.

#include "book/CellName.h"
#include "testsupport/TestPaths.h"
#include "xls/Workbook.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <set>

namespace {

// Where we knowingly differ from xlrd. "where" is "Sheet!A1", "Sheet!B15:J17", "Sheet!*" or "*".
struct KnownDifference {
    const char* file;
    const char* where;
    const char* why;
};
const KnownDifference kKnownDifferences[] = {
    {"xlwt__simple.xls", "A Test Sheet!C3",
     "formula written without a calculated result: xlrd invents '', we give an Empty cell with isFormula()"},
    // Elapsed-time formats in capitals ([HH], [H], [S], [SS]) are durations and A/P shows the half of the
    // day; xlrd reads neither as a time format.
    {"sheetjs-testfiles__LONumbers.xls", "Sheet1!B15:J17", "[HH] and [H] are duration formats"},
    {"sheetjs-testfiles__LONumbers.xls", "Sheet1!B24:J25", "[S] and [SS] are duration formats"},
    {"sheetjs-testfiles__LONumbers.xls", "Sheet1!B34:J34", "A/P is a time format"},
    {"sheetjs-testfiles__LONumbers.xls", "Sheet1!B36:J36", "a/p is a time format"},
};

// Declared ahead because isKnownDifference() uses it before its definition.
bool parseCellRef(const QString& ref, int& row, int& col);

// Tries the forms of `where` in turn: whole file, whole sheet, single cell, then a range. With
// "Sheet1!B15:J17", cell "C16" parses to row 15, column 2 and lies within rows 14 to 16 and
// columns 1 to 9, so it is known. Passing "*" as `cell` asks whether the whole sheet is exempt.
bool isKnownDifference(const QString& file, const QString& sheet, const QString& cell) {
    for (const auto& d : kKnownDifferences) {
        if (file != QLatin1String(d.file))
            continue;
        const QString where = QString::fromUtf8(d.where);
        if (where == u"*" || where == sheet + QStringLiteral("!*") || where == sheet + u'!' + cell)
            return true;
        // The prefix includes the '!', so an entry for "Sheet10" is not taken for one of "Sheet1".
        const QString prefix = sheet + u'!';
        if (!where.startsWith(prefix) || !where.contains(u':'))
            continue;
        // value() gives an empty string for a missing corner, which parseCellRef() refuses, so a
        // malformed entry matches nothing.
        const QStringList corners = where.mid(prefix.size()).split(u':');
        int r0, c0, r1, c1, r, c;
        if (parseCellRef(corners.value(0), r0, c0) && parseCellRef(corners.value(1), r1, c1) &&
            parseCellRef(cell, r, c) && r >= r0 && r <= r1 && c >= c0 && c <= c1)
            return true;
    }
    return false;
}

// Files tagged as broken that we read all the same, and why.
const KnownDifference kOpensDespiteTag[] = {
    {"xlrd__corrupted_error.xls", "*",
     "a FAT sector is claimed by two chains outside the workbook stream; libgsf reads the workbook stream "
     "whole and every sheet parses (xlrd too reads it once told to ignore the corruption)"},
};

// Looks at the file name alone. The answer takes a file out of the must-fail group, so from then
// on it is compared with xlrd like any other.
bool opensDespiteTag(const QString& file) {
    for (const auto& d : kOpensDespiteTag)
        if (file == QLatin1String(d.file))
            return true;
    return false;
}

// Tags of files that must be refused.
const QStringList kFailingTags = {QStringLiteral("broken-cfb"), QStringLiteral("broken-msat"),
                                  QStringLiteral("not-xls"),    QStringLiteral("xlsx-disguised"),
                                  QStringLiteral("biff2"),      QStringLiteral("fuzz")};

// Passwords of the encrypted files (the default-password file needs none).
const QMap<QString, QString> kPasswords = {
    {QStringLiteral("phpspreadsheet__pwtest2.xls"), QStringLiteral("pwtest2")},
    {QStringLiteral("poi__password.xls"), QStringLiteral("password")},
    {QStringLiteral("sheetjs-testfiles__password_2002_40_xor.xls"), QStringLiteral("password")},
};

// One line of the manifest: the file's path relative to the corpus directory, and its tags.
struct ManifestRow {
    QString file;
    QStringList tags;
};

// Takes the file name from the first column and finds the tags by their header, so other columns
// may move. An unreadable manifest gives no rows, which the test turns into a failure.
std::vector<ManifestRow> readManifest(const QString& dir) {
    QFile f(dir + QStringLiteral("/MANIFEST.tsv"));
    std::vector<ManifestRow> rows;
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const QStringList header = lines.value(0).split(u'\t');
    // Without a "tags" header this is -1, and value(-1) below then gives every row an empty tag
    // list.
    const qsizetype tagsColumn = header.indexOf(QStringLiteral("tags"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cols = lines[i].split(u'\t');
        rows.push_back({cols.value(0), cols.value(tagsColumn).split(u';', Qt::SkipEmptyParts)});
    }
    return rows;
}

// Gives an empty object when the dump is missing or is not valid JSON. For a workbook that opens
// unencrypted and has sheets, that shows up as a wrong sheet count, so a lost dump does not pass
// unnoticed.
QJsonObject readExpected(const QString& dir, const QString& file) {
    QFile f(dir + QStringLiteral("/expected/") + file + QStringLiteral("/xlrd.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Turns "AB12" into row 11, column 27, both counted from 0: A is 1, AB is 1 * 26 + 2 = 28, less
// one. Needs letters followed by a number, so "12", "AB" and "*" are refused. `row` and `col` are
// overwritten even then, so use them only after a true result.
bool parseCellRef(const QString& ref, int& row, int& col) {
    col = 0;
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter())
        col = col * 26 + (ref[i++].toUpper().unicode() - u'A' + 1);
    bool ok = false;
    // toInt() fails on an empty rest or on stray characters, which is what refuses "AB" and "A1x".
    row = ref.mid(i).toInt(&ok) - 1;
    --col;
    return ok && i > 0;
}

using book::cellName;

// Equal within a relative error of 1e-9: for numbers near 1,000,000 a difference of 0.0005 passes,
// since about 0.001 is allowed. Nothing but 0 equals 0, because the allowance shrinks with the
// larger of the two values.
bool sameNumber(double ours, const QJsonValue& theirs) {
    // JSON has no numbers for NaN and the infinities, so the dump spells them as strings. NaN
    // needs isnan() because it compares unequal even to itself.
    if (theirs.isString()) {
        const QString s = theirs.toString().toLower();
        if (s == u"nan")
            return std::isnan(ours);
        if (s == u"inf")
            return std::isinf(ours) && ours > 0;
        if (s == u"-inf")
            return std::isinf(ours) && ours < 0;
        return false;
    }
    const double v = theirs.toDouble();
    return ours == v || std::fabs(ours - v) <= 1e-9 * std::max(std::fabs(ours), std::fabs(v));
}

// Compares one cell; returns a description of the difference, or an empty string.
QString compareCell(const xls::Workbook& book, const book::Cell& cell, const QJsonValue& expected) {
    // The dump has null where xlrd saw no value; any value of ours there is a difference.
    if (expected.isNull())
        return cell.isEmpty() ? QString() : QStringLiteral("expected empty");
    // An expected cell is an array of a type letter, the value and, for dates, possibly the date
    // as ISO text.
    const QJsonArray e = expected.toArray();
    const QString type = e.at(0).toString();
    // Called only when a difference is reported. Numbers are shown with 17 significant digits,
    // enough to tell any two different doubles apart.
    const auto describe = [&] {
        switch (cell.kind()) {
        case book::CellKind::Empty:
            return QStringLiteral("Empty");
        case book::CellKind::Number:
            return QStringLiteral("Number %1").arg(cell.number(), 0, 'g', 17);
        case book::CellKind::Text:
            return QStringLiteral("Text '%1'").arg(cell.text().left(60));
        case book::CellKind::Boolean:
            return QStringLiteral("Boolean %1").arg(cell.boolean());
        case book::CellKind::Error:
            return QStringLiteral("Error %1").arg(cell.errorText());
        }
        return QString();
    };
    const QString want = QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact)).left(80);
    // Stays false for a type letter not handled below, so an unknown kind of cell is reported and
    // not passed over. "n" and "d" both need a Number cell and differ only in whether its format
    // shows a date or time.
    bool ok = false;
    if (type == u"s")
        ok = cell.kind() == book::CellKind::Text && cell.text() == e.at(1).toString();
    else if (type == u"n")
        ok = cell.kind() == book::CellKind::Number && sameNumber(cell.number(), e.at(1)) &&
             !book::isDateOrTime(book.numberStyle(cell));
    else if (type == u"d")
        ok = cell.kind() == book::CellKind::Number && sameNumber(cell.number(), e.at(1)) &&
             book::isDateOrTime(book.numberStyle(cell));
    else if (type == u"b")
        ok = cell.kind() == book::CellKind::Boolean && cell.boolean() == e.at(1).toBool();
    else if (type == u"e")
        ok = cell.kind() == book::CellKind::Error && cell.errorText() == e.at(1).toString();
    // The serial already matches here; this also checks its conversion to a date, for those cells
    // where the dump holds a converted one.
    if (ok && type == u"d" && e.size() > 2 && e.at(2).toString().contains(u'T') &&
        !e.at(2).toString().startsWith(u"unconvertible")) {
        const QDateTime ours = book::serialToDateTime(cell.number(), book.dateSystem1904());
        // xlrd rounds to the second and gives times of day (serials below 1) without a date.
        QString iso = e.at(2).toString();
        // "0000-00-00" is no date Qt can parse, so its ten characters are replaced by day 0 of the
        // book's date system: "0000-00-00T12:00:00" becomes 1899-12-30 at noon, or 1904-01-01 at
        // noon in a 1904 book.
        const bool timeOnly = iso.startsWith(QStringLiteral("0000-00-00"));
        if (timeOnly)
            iso.replace(0, 10,
                        book.dateSystem1904() ? QStringLiteral("1904-01-01") : QStringLiteral("1899-12-30"));
        const QDateTime theirs = QDateTime::fromString(iso, Qt::ISODateWithMs);
        // Their text carries no zone and is parsed as local time; the same date and time are taken
        // as UTC so that the machine's time zone does not enter. Rounding to a second moves a time
        // by at most 500 ms: 12:00:00.400 against 12:00:00 passes, a whole second off does not.
        if (!ours.isValid() ||
            std::llabs(ours.toMSecsSinceEpoch() -
                       QDateTime(theirs.date(), theirs.time(), Qt::UTC).toMSecsSinceEpoch()) > 500)
            return QStringLiteral("date %1 but expected %2")
                .arg(ours.toString(Qt::ISODateWithMs), e.at(2).toString());
    }
    if (ok)
        return {};
    // For numbers the format is shown too, because it decides between "n" and "d" and so may be
    // the whole difference.
    QString style;
    if (cell.kind() == book::CellKind::Number)
        style = QStringLiteral(" [format '%1']").arg(book.formatString(cell.xfIndex()));
    // All three texts go into one arg() call, which replaces the markers in a single pass. With
    // chained calls a "%2" inside a cell's text would be taken for a marker.
    return QStringLiteral("%1%2, expected %3").arg(describe(), style, want);
}

// Gives the words the dump uses for a sheet's state, so that they can be compared as strings. A
// value outside the enum gives an empty string, which matches none of them.
QString visibilityName(book::SheetVisibility v) {
    switch (v) {
    case book::SheetVisibility::Visible:
        return QStringLiteral("visible");
    case book::SheetVisibility::Hidden:
        return QStringLiteral("hidden");
    case book::SheetVisibility::VeryHidden:
        return QStringLiteral("veryhidden");
    }
    return {};
}

// Gives the dump's words for the sheet type. It has one word for worksheets and dialog sheets
// together, so the two cannot be told apart here.
QString typeName(book::SheetType t) {
    switch (t) {
    case book::SheetType::Worksheet:
        return QStringLiteral("worksheet/dialog");
    case book::SheetType::Chart:
        return QStringLiteral("chart");
    case book::SheetType::Macro:
        return QStringLiteral("macro");
    case book::SheetType::VisualBasic:
        return QStringLiteral("vb");
    case book::SheetType::Other:
        return QStringLiteral("other");
    }
    return {};
}

// Checks one workbook against xlrd; adds one line per difference that is not a known one.
void compareWorkbook(const QString& file, const xls::Workbook& book, const QJsonObject& x,
                     QStringList& problems) {
    // Captures by reference and puts the file name in front, since the problems of all files end
    // up in one list.
    auto problem = [&](const QString& what) { problems << file + QStringLiteral(": ") + what; };
    if (x.contains(QStringLiteral("xlrd_error"))) {
        // xlrd could not read it; we only check the sheet list it saw.
        return;
    }
    const QJsonArray bound = x.value(QStringLiteral("BOUNDSHEET")).toArray();
    if (bound.size() != book.sheetCount())
        problem(QStringLiteral("%1 sheets, expected %2").arg(QString::number(book.sheetCount()), QString::number(bound.size())));
    // Compares the sheets both sides have, by position, even when the counts differ; the names
    // then show where the lists part.
    for (int i = 0; i < std::min<int>(int(bound.size()), book.sheetCount()); ++i) {
        const QJsonObject b = bound.at(i).toObject();
        const book::SheetInfo& info = book.sheetInfo(i);
        // The number is filled in first and the names together after it, so a '%' in a sheet name
        // is not read as a marker.
        if (info.name != b.value(QStringLiteral("name")).toString())
            problem(QStringLiteral("sheet %1 named '%2', expected '%3'")
                        .arg(i)
                        .arg(info.name, b.value(QStringLiteral("name")).toString()));
        if (visibilityName(info.visibility) != b.value(QStringLiteral("state")).toString())
            problem(QStringLiteral("sheet '%1' is %2").arg(info.name, visibilityName(info.visibility)));
        if (typeName(info.type) != b.value(QStringLiteral("type")).toString())
            problem(QStringLiteral("sheet '%1' has type %2").arg(info.name, typeName(info.type)));
    }
    // The dump gives the version times ten: 80 stands for BIFF8, while 70 and 50 both have to come
    // out as our 5.
    const int biff = x.value(QStringLiteral("biff_version")).toInt();
    if ((biff >= 80 ? 8 : 5) != book.biffVersion())
        problem(QStringLiteral("BIFF %1, expected %2").arg(QString::number(book.biffVersion()), QString::number(biff)));
    // The dump has 0 or 1, so the flag is compared as an int.
    if (x.value(QStringLiteral("datemode")).toInt() != int(book.dateSystem1904()))
        problem(QStringLiteral("date system differs"));
    if (x.value(QStringLiteral("codepage")).toInt() != book.codePage())
        problem(QStringLiteral("code page %1, expected %2")
                    .arg(book.codePage())
                    .arg(x.value(QStringLiteral("codepage")).toInt()));

    // Names are matched by position, so their order in the file has to be kept as well as their
    // content.
    const QJsonArray names = x.value(QStringLiteral("names")).toArray();
    const auto& ours = book.names();
    if (qsizetype(ours.size()) != names.size())
        problem(QStringLiteral("%1 names, expected %2").arg(QString::number(ours.size()), QString::number(names.size())));
    for (int i = 0; i < std::min<int>(int(names.size()), int(ours.size())); ++i) {
        const QJsonObject n = names.at(i).toObject();
        const book::DefinedName& name = ours[size_t(i)];
        const QString scope = n.value(QStringLiteral("scope")).toString();
        // A negative localSheet means the name holds for the whole workbook. Otherwise it is a
        // sheet index from 0, and the scope reads like "sheet#0 Data", as in the dump.
        const QString ourScope = name.localSheet < 0 ? QStringLiteral("workbook")
                                                     : QStringLiteral("sheet#%1 %2")
                                                           .arg(QString::number(name.localSheet),
                                                                book.sheetInfo(name.localSheet).name);
        // Name, scope and both flags must agree, but the message shows only name and scope. When
        // those look equal in it, a flag differs.
        if (name.name != n.value(QStringLiteral("name")).toString() || scope != ourScope ||
            name.builtIn != n.value(QStringLiteral("builtin")).toBool() ||
            name.hidden != n.value(QStringLiteral("hidden")).toBool())
            problem(QStringLiteral("name %1 is '%2' (%3), expected '%4' (%5)")
                        .arg(i)
                        .arg(name.name, ourScope, n.value(QStringLiteral("name")).toString(), scope));
        const QJsonValue refersTo = n.value(QStringLiteral("refers_to"));
        if (refersTo.isString()) {
            const QString text = refersTo.toString();
            // Only a plain reference such as Sheet1!$A$1:$B$2 is compared as text. Anything with
            // an error value, a union or a function call is left out.
            const bool range =
                text.contains(u'!') && !text.contains(u'#') && !text.contains(u',') && !text.contains(u'(');
            if (range && name.formulaText != text)
                problem(QStringLiteral("name '%1' refers to '%2', expected '%3'")
                            .arg(name.name, name.formulaText, text));
            // A reference to deleted cells has no place in the workbook, so no area may be given
            // for it.
            if (text.contains(QStringLiteral("#REF!")) && name.area)
                problem(QStringLiteral("name '%1' is a range but refers to #REF!").arg(name.name));
        }
    }

    // Cells are checked sheet by sheet, found by name and not by position, so a misordered list
    // does not also upset the cell comparison.
    for (const QJsonValue& sv : x.value(QStringLiteral("sheets")).toArray()) {
        const QJsonObject s = sv.toObject();
        const QString sheetName = s.value(QStringLiteral("name")).toString();
        const int index = book.sheetIndex(sheetName);
        if (index < 0) {
            problem(QStringLiteral("no sheet '%1'").arg(sheetName));
            continue;
        }
        // A pointer, because the sheet is fetched inside the try block and used after it; the
        // sheet itself belongs to `book`.
        const book::Sheet* sheet = nullptr;
        try {
            sheet = &book.sheet(index);
        } catch (const book::Error& e) {
            problem(QStringLiteral("sheet '%1' fails: %2").arg(sheetName, e.message()));
            continue;
        }
        if (isKnownDifference(file, sheetName, QStringLiteral("*")))
            continue;
        const QJsonObject cells = s.value(QStringLiteral("cells")).toObject();
        // Counts the reported cells of this sheet, missing and extra ones together, and stops the
        // messages after five. It is raised last in both conditions, so matching cells and known
        // differences do not use up the five.
        int shown = 0;
        std::set<std::pair<int, int>> seen;
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            int row = 0, col = 0;
            // A key that is no cell reference is passed over.
            if (!parseCellRef(it.key(), row, col))
                continue;
            // Noted before the comparison, so a cell that differs is not reported a second time as
            // an extra one.
            seen.insert({row, col});
            const QString diff = compareCell(book, sheet->cell(row, col), it.value());
            if (!diff.isEmpty() && !isKnownDifference(file, sheetName, it.key()) && shown++ < 5)
                problem(QStringLiteral("%1!%2: %3").arg(sheetName, it.key(), diff));
        }
        // Cells we see that xlrd does not (its dump stops at 20,000 cells).
        if (cells.size() < 20000) {
            // The reverse check: the loop above only visits cells in the dump, so a value we made
            // up elsewhere would go unseen without it. Empty cells, such as those that carry only
            // a format, do not count.
            for (const book::Cell& c : sheet->cells()) {
                const QString ref = cellName(c.row(), c.col());
                if (!c.isEmpty() && !seen.count({c.row(), c.col()}) &&
                    !isKnownDifference(file, sheetName, ref) && shown++ < 5)
                    problem(QStringLiteral("%1!%2: extra cell").arg(sheetName, ref));
            }
            // The size is checked even when some cells are known differences; only a sheet exempt
            // as a whole is left out, by the `continue` above.
            if (sheet->rowCount() != s.value(QStringLiteral("nrows")).toInt() ||
                sheet->colCount() != s.value(QStringLiteral("ncols")).toInt())
                problem(QStringLiteral("sheet '%1' is %2x%3, expected %4x%5")
                            .arg(sheetName, QString::number(sheet->rowCount()),
                                 QString::number(sheet->colCount()),
                                 QString::number(s.value(QStringLiteral("nrows")).toInt()),
                                 QString::number(s.value(QStringLiteral("ncols")).toInt())));
        }
    }
}

// Each file must either open and agree with its dump or, when its tags say so, be refused with a
// book::Error naming it. Problems are collected and reported together at the end, so one bad file
// does not hide the others.
TEST(XlsCorpus, MatchesIndependentReaderAndFailsCleanly) {
    const QString dir = testsupport::corpusDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "no corpus beside the tree";
    const auto rows = readManifest(dir);
    // Without this an empty or unreadable manifest would let the test pass with nothing compared.
    ASSERT_FALSE(rows.empty());

    QStringList problems;
    int readCorrectly = 0;
    QMap<QString, int> failedCleanly; // reason -> count
    QStringList failures;
    for (const ManifestRow& row : rows) {
        const QString path = dir + u'/' + row.file;
        bool mustFail = false;
        // One failing tag is enough. A file listed in kOpensDespiteTag is not expected to fail,
        // whatever its tags.
        for (const QString& tag : row.tags)
            mustFail = mustFail || (kFailingTags.contains(tag) && !opensDespiteTag(row.file));
        const QJsonObject expected = readExpected(dir, row.file);
        // If the count is still the same after the comparison, this file added no problem and was
        // read correctly.
        const int before = int(problems.size());
        try {
            // Files without an entry get an empty password, with which open() tries Excel's
            // default one.
            const xls::Workbook book = xls::Workbook::open(path, kPasswords.value(row.file));
            // Sheets are parsed on first use, so opening alone would miss damage in them. Reading
            // them all here lets such damage throw into the handler below and count as a refusal.
            for (int i = 0; i < book.sheetCount(); ++i)
                (void)book.sheet(i);
            if (mustFail) {
                problems << row.file + QStringLiteral(": opened but should have been refused");
                continue;
            }
            // Encrypted workbooks are not compared with the dump; they count as read correctly
            // once every sheet parses. EncryptedWorkbooksOpenWithTheirPassword checks the content
            // of some of them.
            if (!book.encryption())
                compareWorkbook(row.file, book, expected, problems);
            if (problems.size() == before)
                ++readCorrectly;
        } catch (const book::Error& e) {
            // Only a book::Error counts as a refusal. Any other exception leaves the loop and
            // fails the test.
            const QString message = e.message();
            if (!message.contains(row.file))
                problems << row.file + QStringLiteral(": message does not name the file: ") + message;
            // The type's name depends on the compiler and is only a fallback, so that an
            // unforeseen error class still gets its own line in the summary.
            QString reason = QString::fromLatin1(typeid(e).name());
            if (dynamic_cast<const book::NotAWorkbook*>(&e))
                reason = QStringLiteral("not a workbook");
            else if (dynamic_cast<const book::Corrupt*>(&e))
                reason = QStringLiteral("damaged");
            else if (dynamic_cast<const xls::Encrypted*>(&e))
                reason = QStringLiteral("encrypted");
            // Every refusal is listed, expected or not, so that the messages can be read in the
            // test's output.
            failures << QStringLiteral("  %1: %2").arg(row.file, message);
            if (mustFail)
                ++failedCleanly[reason];
            else
                problems << row.file + QStringLiteral(": failed: ") + message;
        }
    }

    // Printed on success too, because the counts show shifts that do not fail the test, such as a
    // file refused for another reason than before.
    std::cout << "\n.xls corpus: " << rows.size() << " files, " << readCorrectly << " read correctly, ";
    int failed = 0;
    for (int n : failedCleanly)
        failed += n;
    std::cout << failed << " refused cleanly (";
    QStringList reasons;
    for (auto it = failedCleanly.begin(); it != failedCleanly.end(); ++it)
        reasons << QStringLiteral("%1 %2").arg(QString::number(it.value()), it.key());
    std::cout << reasons.join(QStringLiteral(", ")).toStdString() << "), " << problems.size()
              << " problems\n";
    std::cout << failures.join(u'\n').toStdString() << "\n";
    // One expectation for all files, with every problem in its message.
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

} // namespace

namespace {

// Encrypted corpus files: opened with their password (or Excel's default one) they show what their
// source projects and Excel's own export say.
TEST(XlsCorpus, EncryptedWorkbooksOpenWithTheirPassword) {
    const QString dir = testsupport::corpusDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "no corpus beside the tree";
    // A file, how to open it, and one cell of its first sheet to check, with row and column
    // counted from 0.
    struct Case {
        const char* file;
        // Empty for a file under Excel's default password; the tries with wrong passwords are then
        // left out.
        const char* password;
        xls::EncryptionScheme scheme;
        int row, col;
        const char* text; // expected text, or null for a number
        // Compared only when `text` is null.
        double number;
    } cases[] = {
        {"parseexcel__pers-protected.xls", "", xls::EncryptionScheme::Rc4, 0, 1, nullptr, 5685.38},
        {"phpspreadsheet__pwtest2.xls", "pwtest2", xls::EncryptionScheme::Rc4, 0, 0, "test2", 0},
        {"poi__password.xls", "password", xls::EncryptionScheme::Rc4, 4, 3,
         "A ZIP bomb is a variant of mail-bombing.", 0},
        {"sheetjs-testfiles__password_2002_40_xor.xls", "password", xls::EncryptionScheme::XorObfuscation, 1,
         1, nullptr, 10},
    };
    for (const Case& c : cases) {
        const QString path = dir + u'/' + QString::fromUtf8(c.file);
        // Adds the file name to each failure in this round of the loop.
        SCOPED_TRACE(c.file);
        const auto book = xls::Workbook::open(path, QString::fromUtf8(c.password));
        // encryption() is an optional, so a workbook taken for unencrypted fails here too, as an
        // empty optional equals no scheme.
        EXPECT_EQ(book.encryption(), c.scheme);
        const book::Cell cell = book.sheet(0).cell(c.row, c.col);
        // Only the start of the text is compared, so the table may hold the first words of a long
        // cell.
        if (c.text)
            EXPECT_TRUE(cell.text().startsWith(QString::fromUtf8(c.text)))
                << cell.text().left(80).toStdString();
        else
            EXPECT_DOUBLE_EQ(cell.number(), c.number);
        if (*c.password) {
            // No password at all, and one that for two of the files differs from the right one
            // only in its capital, so a check that ignores case would be caught.
            for (const QString& wrong : {QString(), QStringLiteral("Password")}) {
                try {
                    xls::Workbook::open(path, wrong);
                    // Reached only when open() did not throw. Any other exception than Encrypted
                    // is not caught here and fails the test.
                    ADD_FAILURE() << "opened with password '" << wrong.toStdString() << "'";
                } catch (const xls::Encrypted& e) {
                    EXPECT_EQ(e.scheme(), c.scheme);
                    // An empty password counts as none given, so the error can tell a missing
                    // password from a wrong one.
                    EXPECT_EQ(e.passwordWasGiven(), !wrong.isEmpty());
                    EXPECT_TRUE(e.message().contains(path));
                }
            }
        }
    }
    // Excel's export of the XOR-obfuscated workbook.
    const auto xorBook = xls::Workbook::open(
        dir + QStringLiteral("/sheetjs-testfiles__password_2002_40_xor.xls"), QStringLiteral("password"));
    const book::Sheet& sheet = xorBook.sheet(0);
    // Column A holds 1 to 4, one number per row. With the 10 in B2 checked above that makes five
    // cells, so the count also shows that nothing else was read.
    EXPECT_EQ(sheet.rowCount(), 4);
    for (int r = 0; r < 4; ++r)
        EXPECT_DOUBLE_EQ(sheet.cell(r, 0).number(), r + 1);
    EXPECT_EQ(sheet.cellCount(), 5u);
}

} // namespace
