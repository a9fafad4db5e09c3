#include "calc/Worksheet.h"

#include "calc/Document.h"
#include "calc/FormulaSyntax.h"
#include "calc/SaveFormat.h"
#include "calc/SheetLimits.h"
#include "calc/UnoText.h"
#include "drives/DrivePaths.h"
#include "files/FileReplacement.h"
#include "files/OfficeLock.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XStorable.hpp>

namespace calc {

using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

namespace {

constexpr int kLastRow = kSheetRows - 1; // zero-based, as the office counts
constexpr int kLastColumn = kSheetColumns - 1;

// Characters the office refuses in sheet names, as Excel does.
bool isAcceptableSheetName(const QString& name) {
    static const QString forbidden = QStringLiteral("[]*?:/\\");
    if (name.isEmpty() || name.size() > 255 || name.startsWith(u'\'') || name.endsWith(u'\''))
        return false;
    for (const QChar c : name)
        if (forbidden.contains(c))
            return false;
    return true;
}

bool isTrue(const Variant& v) {
    if (v.is<VariantBool>())
        return v.as<VariantBool>().value;
    if (v.is<int32_t>())
        return v.as<int32_t>() != 0;
    return false;
}

} // namespace

Worksheet::Worksheet(std::shared_ptr<detail::Document> document, Reference<css::sheet::XSpreadsheet> sheet,
                     QString name, int index)
    : document_(std::move(document))
    , sheet_(std::move(sheet))
    , name_(std::move(name))
    , index_(index) {}

QString Worksheet::Name() const {
    return document_->session().call(QStringLiteral("Reading the name of sheet \u201C%1\u201D").arg(name_), [&] {
        return toQString(Reference<css::container::XNamed>(sheet_, UNO_QUERY_THROW)->getName());
    });
}

void Worksheet::SetName(const QString& name) {
    const QString what = QStringLiteral("Naming sheet \u201C%1\u201D \u201C%2\u201D").arg(name_, name);
    if (!isAcceptableSheetName(name))
        throw Error(what +
                    QStringLiteral(": a sheet name must have 1 to 255 characters, none of [ ] * ? : / \\, "
                                   "and must not begin or end with an apostrophe"));
    document_->session().call(what, [&] {
        const Reference<css::container::XNamed> named(sheet_, UNO_QUERY_THROW);
        const rtl::OUString wanted = toOUString(name);
        const rtl::OUString current = named->getName();
        if (current == wanted)
            return;
        // The office ignores a rename to a name in use instead of refusing it; Excel refuses.
        const auto names =
            Reference<css::container::XNameAccess>(document_->model()->getSheets(), UNO_QUERY_THROW);
        for (const rtl::OUString& other : names->getElementNames())
            if (other.equalsIgnoreAsciiCase(wanted))
                throw Error(what +
                            QStringLiteral(": that name is already taken by another sheet of the workbook"));
        named->setName(wanted);
        if (named->getName() != wanted)
            throw Error(what + QStringLiteral(": LibreOffice did not accept the name"));
    });
    name_ = name;
}

Range Worksheet::Cells() const {
    return calc::Range(document_, sheet_, name_, index_, 0, 0, kLastRow, kLastColumn);
}

Range Worksheet::Range(const QString& cell1, const QString& cell2) const {
    const auto a = parseA1Cell(cell1);
    const auto b = parseA1Cell(cell2);
    if (!a || !b || a->row > kLastRow || b->row > kLastRow || a->column > kLastColumn ||
        b->column > kLastColumn)
        throw Error(
            QStringLiteral("Worksheet.Range(\u201C%1\u201D, \u201C%2\u201D) on sheet \u201C%3\u201D: %4 is not a cell reference "
                           "such as \u201CA1\u201D")
                .arg(cell1, cell2, name_, a ? cell2 : cell1));
    return calc::Range(document_, sheet_, name_, index_, std::min(a->row, b->row),
                       std::min(a->column, b->column), std::max(a->row, b->row),
                       std::max(a->column, b->column));
}

bool Worksheet::isSameAs(const Worksheet& other) const {
    return document_->sessionPtr() == other.document_->sessionPtr() && sheet_ == other.sheet_;
}

void Worksheet::SaveAs(const Variant& filename, const Variant& fileFormat, const Variant& password,
                       const Variant& writeResPassword, const Variant& /*readOnlyRecommended*/,
                       const Variant& createBackup, const Variant& /*addToMru*/,
                       const Variant& /*textCodepage*/, const Variant& /*textVisualLayout*/,
                       const Variant& /*local*/) const {
    if (!filename.is<QString>() || filename.as<QString>().trimmed().isEmpty())
        throw Error(QStringLiteral("Worksheet.SaveAs: the file name must be a non-empty text, not %1")
                        .arg(filename.typeName()));
    const QString given = filename.as<QString>();
    const QString what = QStringLiteral("Saving the workbook of sheet \u201C%1\u201D as %2").arg(name_, given);
    const SaveFormat format = saveFormatFor(given, fileFormat, what);
    for (const Variant* pw : {&password, &writeResPassword})
        if (!pw->isMissing() && !(pw->is<QString>() && pw->as<QString>().isEmpty()))
            throw Error(what + QStringLiteral(": saving with a password is not supported"));

    const QFileInfo target(drives::hostPathOf(given));
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw Error(what + QStringLiteral(": the folder %1 does not exist").arg(folder));
    if (target.isDir())
        throw Error(what + QStringLiteral(": %1 is a folder").arg(target.absoluteFilePath()));

    // The office's own "save as": the file becomes the workbook's location and the workbook has no unsaved
    // changes any more, so that a user who was handed the office is not asked to save it again. The office
    // writes a temporary file beside the target and renames it over it, so the file is whole or not there
    // at all. The replacement only checks and resolves the target here, as for every file the programs
    // write: links are followed (the file they lead to is replaced) and a file with other hard links is
    // refused; its own temporary file goes unused.
    try {
        const files::FileReplacement file(target.absoluteFilePath());
        if (isTrue(createBackup) && QFileInfo::exists(file.target())) {
            const QString backup = file.target() + QStringLiteral(".bak");
            QFile::remove(backup);
            if (!QFile::copy(file.target(), backup))
                throw Error(what + QStringLiteral(": cannot make the backup copy %1").arg(backup));
        }
        // A file another office holds open (its lock file beside it) is refused before the office is
        // asked, which would say so only in its own codes; the lock file of this very document, saved here
        // before, is the office's own.
        const QString url = QUrl::fromLocalFile(file.target()).toString(QUrl::FullyEncoded);
        if (const auto office = files::officeLockOf(file.target())) {
            bool ownLocation = false;
            document_->session().call(what, [&] {
                const Reference<css::frame::XStorable> storable(document_->model(), UNO_QUERY_THROW);
                ownLocation = storable->hasLocation() && toQString(storable->getLocation()) == url;
            });
            if (!ownLocation)
                throw Error(what + QStringLiteral(": the file \u201C%1\u201D %2; nothing was written. Close it "
                                                  "there, then save again.")
                                       .arg(file.target(), files::describe(*office)));
        }
        const QFile::Permissions kept =
            QFileInfo::exists(file.target()) ? QFile::permissions(file.target()) : QFile::Permissions();
        document_->session().call(what, [&] {
            css::uno::Sequence<css::beans::PropertyValue> args(2);
            args.getArray()[0].Name = rtl::OUString("FilterName");
            args.getArray()[0].Value <<= rtl::OUString::createFromAscii(format.filterName);
            args.getArray()[1].Name = rtl::OUString("Overwrite");
            args.getArray()[1].Value <<= true;
            Reference<css::frame::XStorable>(document_->model(), UNO_QUERY_THROW)
                ->storeAsURL(toOUString(url), args);
        });
        if (kept)
            QFile::setPermissions(file.target(), kept);
    } catch (const files::ReplaceFailed& e) {
        throw Error(what + QStringLiteral(": ") + e.reason());
    }
}

} // namespace calc
