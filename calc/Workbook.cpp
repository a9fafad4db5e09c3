/*
 * Counts a workbook's sheets and hands them out by 1-based position, with the office queries made
 * inside the session's call(), so the watchdog limits them and UNO exceptions arrive as
 * calc::Error.
 */
#include "calc/Workbook.h"

#include "calc/Document.h"
#include "calc/UnoText.h"

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>

namespace calc {

using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

int32_t Sheets::Count() const {
    return document_->session().call(QStringLiteral("Counting the sheets of a workbook"), [&] {
        return Reference<css::container::XIndexAccess>(document_->model()->getSheets(), UNO_QUERY_THROW)
            ->getCount();
    });
}

Worksheet Sheets::Item(int32_t index) const {
    return document_->session().call(QStringLiteral("Taking sheet %1 of the workbook").arg(index), [&] {
        const Reference<css::container::XIndexAccess> sheets(document_->model()->getSheets(),
                                                             UNO_QUERY_THROW);
        const sal_Int32 count = sheets->getCount();
        // With 3 sheets, 1 to 3 pass and reach getByIndex as 0 to 2, while 0 and 4 throw.
        if (index < 1 || index > count)
            throw Error(QStringLiteral("Sheets.Item: there is no sheet %1; the workbook has %2 sheet(s)")
                            .arg(index)
                            .arg(count));
        Reference<css::sheet::XSpreadsheet> sheet(sheets->getByIndex(index - 1), UNO_QUERY_THROW);
        // The Worksheet keeps this name for its messages; a rename made elsewhere does not update
        // it.
        const QString name = toQString(Reference<css::container::XNamed>(sheet, UNO_QUERY_THROW)->getName());
        return Worksheet(document_, sheet, name, index - 1);
    });
}

bool Workbook::isSameAs(const Workbook& other) const {
    // Compares the models, not the Document objects holding them; different sessions end the test
    // before that.
    return document_->sessionPtr() == other.document_->sessionPtr() &&
           document_->model() == other.document_->model();
}

} // namespace calc
