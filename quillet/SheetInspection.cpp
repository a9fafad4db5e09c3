// Pages 1 and 2: picking a table, the field lists, and the query box.
#include "dataset/Dataset.h"
#include "provider/SqlText.h"
#include "provider/WorkbookQuery.h"
#include "quillet/ADO_1.h"
#include "widgets/Labels.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

namespace quillet {
namespace {

// The line that holds the end of the memo's selection, counted from 0; a line past the last reads empty.
QString pickedLine(const QPlainTextEdit* memo) {
    const QTextBlock block = memo->document()->findBlock(memo->textCursor().selectionEnd());
    return block.isValid() ? block.text() : QString();
}

} // namespace

void TfrmConnectingToExcelwithADO::tblMemoMouseDown() {
    ShowFieldInfo();
}

void TfrmConnectingToExcelwithADO::tblMemo2MouseDown() {
    ShowFieldInfo2();
}

void TfrmConnectingToExcelwithADO::fillFieldList(QPlainTextEdit* memo) {
    QStringList lines;
    for (int i = 0; i < ADOQuery1->fieldCount(); ++i) {
        const dataset::Field& field = ADOQuery1->field(i);
        lines << QStringLiteral("%1) FieldName: %2 FieldType: %3")
                     .arg(QString::number(i + 1), field.name(), dataset::fieldTypeName(field.type()));
    }
    if (!lines.isEmpty())
        memo->setPlainText(lines.join(u'\n'));
}

// A SELECT is read on another thread: the window goes on meanwhile, and what needs the rows runs once they
// are in (afterOpen); running another statement drops it.
void TfrmConnectingToExcelwithADO::runQuery(const QString& sql) {
    if (ADOQuery1->isOpen())
        ADOQuery1->close();
    ADOQuery1->setSql(sql);
    ADOQuery1->openInBackground();
}

void TfrmConnectingToExcelwithADO::ShowFieldInfo() {
    fldMemo->clear();
    SheetName = pickedLine(tblMemo);
    if (SheetName.isEmpty())
        return;
    // A name holding "]" is quoted so that it cannot end the bracket early and change the statement.
    edtSQLString->setText(provider::selectAllFrom(SheetName));
    btnExecute->click();
    // The count is known once the rows are in, which for a large table is after this handler.
    ADOQuery1->afterOpen([this, sheet = SheetName] {
        // One arg call: a "%1" in the sheet's name is text, not a place for the count.
        widgets::setCaption(lblTableName, QStringLiteral("Field names for table %1 with %2 records")
                                              .arg(sheet, QString::number(ADOQuery1->recordCount())));
        fillFieldList(fldMemo);
    });
}

void TfrmConnectingToExcelwithADO::ShowFieldInfo2() {
    fldmemo2->clear();
    SheetName = pickedLine(tblMemo2);
    if (SheetName.isEmpty())
        return;
    runQuery(provider::selectAllFrom(SheetName));
    ADOQuery1->afterOpen([this] { fillFieldList(fldmemo2); });
}

void TfrmConnectingToExcelwithADO::btnExecuteClick() {
    runQuery(edtSQLString->text());
    // A change shows no rows: the count of rows it changed is what the user has to go on.
    if (const auto changed = ADOQuery1->rowsChanged())
        showMessage(provider::rowsChangedText(*changed));
}

} // namespace quillet
