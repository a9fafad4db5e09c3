#include "common/automation/ExcelConnection.h"

#include "common/automation/Errors.h"
#include "common/automation/VariantText.h"

#include <QLocale>

namespace automation {

namespace {
constexpr int32_t kTemplateWorksheet = -4167; // xlWBATWorksheet
constexpr int32_t kUserDefaultLcid = 1024;    // LOCALE_USER_DEFAULT
} // namespace

ExcelConnection::ExcelConnection(calc::XLApp& xlApp, Variation variation, MessageBox message)
    : xlApp_(xlApp)
    , variation_(variation)
    , message_(std::move(message)) {}

ExcelConnection::~ExcelConnection() {
    XLSheet.reset();
    XLBook.reset();
    added_.clear();
    BookIndex = calc::Variant();
}

double ExcelConnection::VersionNumber(const QString& text) {
    // The office reports "7.4" with a point on every system; the user's separator must not decide.
    bool ok = false;
    const double number = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw Error(QStringLiteral("The application's version text \u201C%1\u201D is not a number").arg(text));
    return number;
}

QString ExcelConnection::CellMember() const {
    return XLVersion > 10.0 ? QStringLiteral("value2") : QStringLiteral("value");
}

calc::Workbook ExcelConnection::keptWorkbook(const calc::Workbook& added) {
    added_.push_back(added);
    // The first workbook of the instance, unless it is one of the user's: then the first that this
    // program added, so that renaming "Test Sheet" and writing row 1 never touch the user's work.
    const calc::Workbooks books = xlApp_.Workbooks();
    const int32_t count = books.Count();
    for (int32_t i = 1; i <= count; ++i) {
        calc::Workbook candidate = books.Item(calc::Variant(i));
        for (const calc::Workbook& ours : added_)
            if (candidate.isSameAs(ours))
                return candidate;
    }
    return added;
}

bool ExcelConnection::LoadExcel() {
    try {
        BookIndex = calc::Variant(int32_t{1});
        xlApp_.Connect();
        if (variation_ == Variation::Brannock) {
            XLLcid = kUserDefaultLcid;
            XLVersion = VersionNumber(xlApp_.Version(XLLcid));
            xlApp_.Workbooks().Add(calc::Variant(kTemplateWorksheet), 0);
            XLBook = xlApp_.Workbooks().Item(BookIndex);
            XLLoaded = true;
        } else {
            VersionNumber(xlApp_.Version(kUserDefaultLcid));
            const calc::Workbook added = xlApp_.Workbooks().Add(calc::Variant(kTemplateWorksheet), 0);
            XLBook = keptWorkbook(added);
        }
        return true;
    } catch (...) {
        if (variation_ == Variation::Brannock)
            XLLoaded = false;
        message_(kCannotLoadExcel);
        return false;
    }
}

void ExcelConnection::CreateSheet(int32_t index, const QString& name) {
    if (!XLBook)
        throw Error(kNoWorkbook);
    XLSheet = XLBook->Sheets().Item(index);
    XLSheet->SetName(name);
}

calc::Range ExcelConnection::cellAt(int32_t row, int32_t column) const {
    if (!XLSheet)
        throw Error(kNoWorksheet);
    return XLSheet->Cells().Item(row, column);
}

void ExcelConnection::SetExcelCell(int32_t row, int32_t column, const QString& text) {
    cellAt(row, column).Put(CellMember(), calc::Variant(text));
}

QString ExcelConnection::ReadExcelCell(int32_t row, int32_t column) {
    const calc::Range cell = cellAt(row, column);
    const calc::Variant value = cell.Get(CellMember());
    try {
        return variantToText(value);
    } catch (const Error& e) {
        throw Error(QStringLiteral("Reading cell %1: %2").arg(cell.address(), QString::fromUtf8(e.what())));
    }
}

void ExcelConnection::UnLoadExcel() {
    if (variation_ == Variation::Tamsin) {
        try {
            xlApp_.Visible(0, true);
        } catch (...) {
            // Handing the application over is best effort: nothing is reported.
        }
        // Let go in every case, also of an application that died: the next connect then finds a live one.
        xlApp_.Disconnect();
        return;
    }
    if (XLLoaded) {
        xlApp_.Disconnect();
        XLLoaded = false;
    }
    message_(kExcelDisconnected);
}

} // namespace automation
