/*
 * Opens an Open XML workbook and reads its sheets on demand. load() follows the relationships from
 * the package to the workbook part and on to the strings, styles and sheets, and collects all of
 * it in an Impl; the constructor then moves what every format shares into the base class. Cells
 * are read later, when readSheetFrom looks up the part or the fault noted for a sheet index.
 * readSheets reads several sheets ahead at once, each on its own thread and from its own package,
 * and leaves whatever fails to sheet().
 */
#include "xlsx/Workbook.h"

#include "book/CellName.h"
#include "book/Error.h"
#include "book/SheetBuilder.h"
#include "xlsx/CellReference.h"
#include "xlsx/GlobalParts.h"
#include "xlsx/Relationships.h"
#include "xlsx/SheetPart.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace xlsx {

// Held by pointer, so its address, and that of the shared strings the sheet reads point to, stays
// the same when the Workbook is moved.
struct Workbook::Impl {
    explicit Impl(Package p)
        : package(std::move(p)) {}

    Package package;
    PackageLimits limits;
    bool date1904 = false;
    bool macros = false;
    // Moved into the base by takeGlobals; after construction ask sheetInfo() instead.
    std::vector<book::SheetInfo> sheets;
    // One entry for each sheet, in workbook order, as in sheetFaults. Empty for a sheet that is no
    // worksheet or whose part is missing.
    std::vector<std::string> sheetParts;
    std::vector<QString> sheetFaults; // why a sheet cannot be read at all, found when the workbook opened
    std::vector<book::DefinedName> names;
    std::vector<QString> sharedStrings;
    Styles styles;

    // What every format gives, handed to book::WorkbookContents.
    book::WorkbookGlobals takeGlobals() {
        // Both lists get one entry per cell format, in the same order, so one index serves for the
        // two.
        book::CellStyles cellStyles;
        for (const CellFormat& format : styles.cellFormats) {
            cellStyles.formatIds.push_back(format.numFmtId);
            // A font id past the list counts as not bold: with three fonts, id 3 gives weight 400.
            const bool bold = format.fontId < styles.boldFonts.size() && styles.boldFonts[format.fontId];
            cellStyles.fontWeights.push_back(bold ? 700 : 400);
        }
        for (const auto& [id, format] : styles.numberFormats)
            if (id <= 0xFFFF) // a cell's format id is 16 bits: no cell can name a larger one
                cellStyles.ownFormats.emplace(uint16_t(id), format);
        // Sheets and names are moved out, so this can be called only once. The styles stay, since
        // readSheetFrom still needs the number of cell formats.
        return {package.path(), date1904, std::move(sheets), std::move(names), std::move(cellStyles)};
    }
};

namespace {

// Only the end of the type is compared, because the transitional and strict forms of the format
// put different namespaces before the same last word. No relationship at all gives Other, which is
// read as an empty sheet.
book::SheetType sheetTypeOf(const Relationship* r) {
    if (!r)
        return book::SheetType::Other;
    const std::string_view type = r->type;
    if (type.ends_with("/worksheet"))
        return book::SheetType::Worksheet;
    if (type.ends_with("/chartsheet"))
        return book::SheetType::Chart;
    if (type.ends_with("/xlMacrosheet") || type.ends_with("/xlIntlMacrosheet"))
        return book::SheetType::Macro;
    return book::SheetType::Other;
}

// Zip packages of other spreadsheet formats, named so that the user knows what to save the file as.
void refuseOtherPackages(const Package& pkg) {
    const QString& path = pkg.path();
    if (pkg.contains("mimetype") && pkg.read("mimetype").startsWith("application/vnd.oasis.opendocument"))
        throw book::NotAWorkbook(path, QStringLiteral("The file “%1” is an OpenDocument spreadsheet (.ods), "
                                                      "which cannot be opened; save it as .xlsx or .xls.")
                                           .arg(path));
    if (pkg.contains("xl/workbook.bin"))
        throw book::NotAWorkbook(path, QStringLiteral("The file “%1” is an Excel binary workbook (.xlsb), "
                                                      "which cannot be opened; save it as .xlsx or .xls.")
                                           .arg(path));
}

// Names are short in the format: the applications keep sheet names to 31 characters and defined names to 255.
// A longer one comes from a damaged or crafted file, and would reach every table list and message.
void checkNameLengths(const WorkbookPart& part, const QString& path) {
    // The message quotes no more than `limit` characters, so an overlong name cannot flood it: of
    // a sheet name of 40 characters the first 31 are shown.
    const auto refuse = [&](const QString& what, const QString& name, int limit) {
        throw book::Corrupt(path, QStringLiteral("The workbook \u201C%1\u201D is damaged: the %2 \u201C%3\u2026\u201D "
                                                 "is longer than the %4 characters a %2 may have.")
                                      .arg(path, what, name.left(limit), QString::number(limit)));
    };
    // The limits themselves are allowed: a sheet name of 31 characters passes, one of 32 is
    // refused. Lengths are in UTF-16 units, as QString counts them.
    constexpr int kSheetName = 31, kDefinedName = 255;
    for (const SheetEntry& sheet : part.sheets)
        if (sheet.info.name.size() > kSheetName)
            refuse(QStringLiteral("sheet name"), sheet.info.name, kSheetName);
    for (const NameEntry& name : part.names)
        if (name.name.size() > kDefinedName)
            refuse(QStringLiteral("defined name"), name.name, kDefinedName);
}

} // namespace

// The base is initialised before impl_, so takeGlobals still finds the Impl in the parameter; only
// then is the pointer moved.
Workbook::Workbook(std::unique_ptr<Impl> impl)
    : WorkbookContents(impl->takeGlobals())
    , impl_(std::move(impl)) {}
// Defaulted here and not in the class, because the unique_ptr can destroy an Impl only where that
// type is complete.
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

Workbook Workbook::open(const QString& path, const PackageLimits& limits) {
    return load(Package::open(path, limits), limits);
}

Workbook Workbook::openMemory(const QByteArray& bytes, const QString& path, const PackageLimits& limits) {
    return load(Package::openMemory(bytes, path, limits), limits);
}

// Goes from the outside in: the kind of package, the workbook part, its strings and styles, then
// the sheets and the names that refer to them. Damage to a single sheet's part does not stop the
// load, but a package without a workbook part or without sheets does.
Workbook Workbook::load(Package package, const PackageLimits& limits) {
    auto impl = std::make_unique<Impl>(std::move(package));
    impl->limits = limits;
    const Package& pkg = impl->package;
    const QString& path = pkg.path();

    // Comes before the search for a workbook part, which would otherwise refuse these files with
    // the general message.
    refuseOtherPackages(pkg);
    // The empty name asks for the relationships of the package itself; those of the workbook part
    // are read further down.
    const auto packageRels = readRelationships(pkg, "");
    const Relationship* document = findByType(packageRels, "officeDocument");
    if (!document || document->part.empty() || !pkg.contains(document->part))
        throw book::NotAWorkbook(path,
                                 QStringLiteral("\u201C%1\u201D is not an Open XML workbook: its package "
                                                "names no workbook part.")
                                     .arg(path));
    const std::string& workbookPartName = document->part;
    const WorkbookPart workbookPart = parseWorkbookPart(pkg.read(workbookPartName), path, workbookPartName);
    if (workbookPart.sheets.empty())
        throw book::NotAWorkbook(path, QStringLiteral("\u201C%1\u201D is not an Open XML workbook: its part "
                                                      "\u201C%2\u201D lists no sheets.")
                                           .arg(path, QString::fromStdString(workbookPartName)));
    checkNameLengths(workbookPart, path);
    const auto rels = readRelationships(pkg, workbookPartName);
    impl->date1904 = workbookPart.date1904;
    impl->macros = findByType(rels, "vbaProject") != nullptr;

    // Strings and styles are optional: without them the lists stay empty, and a cell may then use
    // no format but 0.
    if (const Relationship* strings = findByType(rels, "sharedStrings"); strings && pkg.contains(strings->part))
        impl->sharedStrings = parseSharedStrings(pkg.read(strings->part), path, strings->part);
    if (const Relationship* styles = findByType(rels, "styles"); styles && pkg.contains(styles->part))
        impl->styles = parseStyles(pkg.read(styles->part), path, styles->part);

    // In workbook order, so that a position here is also the sheet index that a name's area
    // carries.
    std::vector<QString> sheetNames;
    for (const SheetEntry& entry : workbookPart.sheets) {
        const Relationship* r = findById(rels, entry.relationshipId);
        book::SheetInfo info = entry.info;
        info.type = sheetTypeOf(r);
        // Chart, macro and other sheets get no part and no fault; reading one gives an empty
        // sheet, not an error.
        std::string part = r && info.type == book::SheetType::Worksheet ? r->part : std::string();
        // A missing part fails its sheet alone, when it is read, as a damaged one does.
        QString fault;
        if (info.type == book::SheetType::Worksheet && part.empty())
            fault = QStringLiteral("The workbook \u201C%1\u201D is damaged: the part of sheet \u201C%2\u201D is "
                                   "missing.")
                        .arg(path, info.name);
        else if (info.type == book::SheetType::Worksheet && !pkg.contains(part))
            fault = QStringLiteral("The workbook \u201C%1\u201D is damaged: the part \u201C%2\u201D of sheet "
                                   "\u201C%3\u201D is missing.")
                        .arg(path, QString::fromStdString(part), info.name);
        // With the part cleared, readSheets passes over the sheet, and the fault is thrown only
        // when the sheet itself is asked for.
        if (!fault.isEmpty())
            part.clear();
        // Each pass adds exactly one entry to all four lists, which keeps their indices in step.
        // The name is copied before `info` is moved away.
        sheetNames.push_back(info.name);
        impl->sheets.push_back(std::move(info));
        impl->sheetParts.push_back(std::move(part));
        impl->sheetFaults.push_back(std::move(fault));
    }

    for (const NameEntry& entry : workbookPart.names) {
        book::DefinedName name;
        name.name = entry.name;
        // An index past the last sheet becomes -1: in a workbook of three sheets, 2 is kept and 3
        // is not.
        name.localSheet = entry.localSheet < int(impl->sheets.size()) ? entry.localSheet : -1;
        name.builtIn = entry.builtIn;
        name.hidden = entry.hidden;
        name.function = entry.function;
        // A function name gets neither an area nor a text.
        if (!entry.function) {
            // The text is written anew from the parsed area, so it does not depend on how the file
            // spelled it. A formula that is no area leaves the text empty, unless it holds #REF!,
            // which is kept as a sign of a lost reference.
            name.area = parseNameArea(entry.formula, sheetNames);
            if (name.area)
                name.formulaText = book::areaText(sheetNames[size_t(name.area->sheet)], *name.area);
            else if (entry.formula.contains(QLatin1String("#REF!")))
                name.formulaText = QStringLiteral("#REF!");
        }
        impl->names.push_back(std::move(name));
    }
    return Workbook(std::move(impl));
}

bool Workbook::hasMacros() const {
    return impl_->macros;
}

book::Sheet Workbook::readSheet(int index, const book::ColumnChoice& columns) const {
    return readSheetFrom(index, impl_->package, columns);
}

// A sheet read again, to widen its columns, comes from the package this workbook opened, whose file stays the
// one it read (libzip holds it open), so the cells are those the other columns came from.
book::Sheet Workbook::readSheetFrom(int index, const Package& package, const book::ColumnChoice& columns) const {
    // Runs on several threads at once when called from readSheets: it only reads this workbook's
    // state, and each thread brings its own package.
    const book::SheetInfo& info = sheetInfo(index);
    const std::string& part = impl_->sheetParts[size_t(index)];
    if (const QString& fault = impl_->sheetFaults[size_t(index)]; !fault.isEmpty())
        throw book::Corrupt(path(), fault);
    // No part and no fault: not a worksheet, so a sheet without cells is returned.
    if (part.empty())
        return book::SheetBuilder(info, &impl_->sharedStrings, book::kOpenXmlGrid).finish();
    SheetPartContext context;
    context.package = &package;
    context.sharedStrings = &impl_->sharedStrings;
    context.cellFormatCount = impl_->styles.cellFormats.size();
    context.date1904 = dateSystem1904();
    context.textBytesLimit = impl_->limits.sheetTextBytes;
    // Only the upper bound; readSheetPart lowers it to the size the package declares for the part.
    context.partBytes = impl_->limits.streamedPartBytes;
    return readSheetPart(context, part, info, columns);
}

void Workbook::readSheets(const std::vector<int>& indices) const {
    std::vector<std::pair<int, book::ColumnChoice>> sheets;
    for (const int i : indices)
        sheets.emplace_back(i, book::ColumnChoice::every());
    readSheets(sheets);
}

// Reads ahead only to save time: nothing is reported from here, and a sheet that could not be read
// stays unread until sheet() is called for it. Indices out of range, sheets already read and
// sheets without a part are skipped. If an index comes twice, its first column choice counts.
void Workbook::readSheets(const std::vector<std::pair<int, book::ColumnChoice>>& sheets) const {
    std::vector<int> unread;
    // Points into the caller's list, which outlives the threads because they are joined before the
    // return.
    std::vector<const book::ColumnChoice*> choices;
    for (const auto& [i, columns] : sheets)
        if (i >= 0 && i < sheetCount() && !isRead(i) &&
            !impl_->sheetParts[size_t(i)].empty() &&
            std::find(unread.begin(), unread.end(), i) == unread.end()) {
            unread.push_back(i);
            choices.push_back(&columns);
        }
    // A single sheet gains nothing from a thread of its own and is left to be read when asked for.
    if (unread.size() < 2)
        return;
    // Each sheet from a package opened again: libzip reads one archive on one thread. A file changed since it
    // was opened is left to sheet(), which reads the part this workbook knows. Opened here, on one thread, as
    // the comparison reads this workbook's package too.
    std::vector<std::optional<Package>> packages(unread.size());
    // An empty slot in `packages` means that the sheet gets no thread below.
    for (size_t k = 0; k < unread.size(); ++k) {
        try {
            Package own = impl_->package.reopen();
            if (impl_->package.sameEntry(own, impl_->sheetParts[size_t(unread[k])]))
                packages[k].emplace(std::move(own));
        } catch (...) {
            // sheet() meets the error again and reports it
        }
    }
    // Sized before any thread starts and not resized after, so each thread writes its own element
    // and no lock is needed.
    std::vector<std::optional<book::Sheet>> read(unread.size());
    std::vector<std::thread> threads;
    // `k` and the sheet index are captured by value, since the loop moves on while the threads
    // run. A large part may bring up to four parse threads of its own on top of the one started
    // here.
    for (size_t k = 0; k < unread.size(); ++k)
        if (packages[k])
            threads.emplace_back([this, &read, &packages, &choices, k, index = unread[k]] {
                // An exception that left the thread's function would end the program, so it stops
                // here and the slot stays empty.
                try {
                    read[k] = readSheetFrom(index, *packages[k], *choices[k]);
                } catch (...) {
                    // sheet(index) meets the error again and reports it
                }
            });
    // All threads are joined before the first result is looked at; keepRead then runs on the
    // calling thread alone, in the order the sheets were asked for.
    for (std::thread& t : threads)
        t.join();
    for (size_t k = 0; k < unread.size(); ++k)
        if (read[k])
            keepRead(unread[k], std::move(*read[k]));
}

// at() throws std::out_of_range for a bad index, a negative one too, as it turns into a huge
// size_t. The name is empty for a sheet without a readable part.
const std::string& Workbook::sheetPart(int index) const {
    return impl_->sheetParts.at(size_t(index));
}

const Package& Workbook::package() const {
    return impl_->package;
}

QByteArray Workbook::contentStamp() const {
    return impl_->package.directoryDigest();
}

// Any entry in the signature folder counts, whether or not the signature is valid. Names are
// compared in lower case, so "_XMLSignatures/sig1.xml" is found as well.
bool Workbook::isSigned() const {
    const Package& pkg = impl_->package;
    for (int64_t i = 0; i < pkg.entryCount(); ++i)
        if (pkg.entryName(i).toLower().startsWith("_xmlsignatures/"))
            return true;
    return false;
}

// An empty result means that nothing here stands against changing the workbook. `file` is only the
// name to show in the message.
QString Workbook::readOnlyReason(const QString& file) const {
    if (isSigned())
        return QStringLiteral("The workbook \u201C%1\u201D is digitally signed; it can be read but not changed.")
            .arg(file);
    return {};
}

} // namespace xlsx
