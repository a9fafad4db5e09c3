/*
 * Opens a workbook and hands out its sheets on request. load() takes the workbook stream, parses
 * the globals, decrypts the stream and parses them a second time when it is encrypted, and works
 * out how far each sheet may reach. The constructor then moves the sheet list, names and formats
 * into the base class, while records, shared strings, decoder and limits stay in Impl. readSheet()
 * runs a SheetParser over those for one sheet at a time, so Impl has to live as long as the
 * Workbook.
 */
#include "xls/Workbook.h"

#include "xls/CodePage.h"
#include "xls/Container.h"
#include "xls/Decryption.h"
#include "xls/Globals.h"
#include "xls/SheetParser.h"

#include <algorithm>
#include <memory>

namespace xls {

struct Workbook::Impl {
    QString path;
    QString streamName;
    RecordStream records;
    detail::Globals globals;
    std::optional<EncryptionScheme> encryption;
    TextDecoder decoder;
    // Where each sheet's substream ends at the latest: the next sheet's start; 0 when another sheet
    // claims the same start (a damaged sheet list).
    std::vector<uint32_t> sheetLimits;

    void computeSheetLimits();
    // What every format gives, handed to book::WorkbookContents.
    book::WorkbookGlobals takeGlobals();

    static std::unique_ptr<Impl> load(WorkbookStream stream, const QString& path, const QString& password);
};

std::unique_ptr<Workbook::Impl> Workbook::Impl::load(WorkbookStream stream, const QString& path,
                                                     const QString& password) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->streamName = stream.name;
    impl->records = RecordStream(std::move(stream.bytes), path, std::move(stream.storage));
    impl->globals = detail::parseGlobals(impl->records);
    if (impl->globals.filePass) {
        const detail::FilePassInfo pass = *impl->globals.filePass;
        impl->encryption = pass.scheme;
        QByteArray plain =
            detail::decryptWorkbookStream(impl->records, pass, impl->globals.biffVersion, password);
        // From here on `records` is the decrypted stream. The globals are parsed afresh because
        // the first pass saw the record bodies still encrypted.
        impl->records = RecordStream(std::move(plain), path);
        impl->globals = detail::parseGlobals(impl->records, true);
    }
    impl->decoder = TextDecoder(impl->globals.codePage);
    // Has to run before takeGlobals(), which moves globals.sheets away.
    impl->computeSheetLimits();
    return impl;
}

book::WorkbookGlobals Workbook::Impl::takeGlobals() {
    book::CellStyles styles;
    styles.formatIds = globals.xfFormats;
    styles.ownFormats = std::move(globals.formats);
    // [MS-XLS] 2.5.129 FontIndex: there is no font 4, so the records from the fifth on count one higher.
    const auto& weights = globals.fontWeights;
    for (const uint16_t font : globals.xfFonts) {
        // Font 3 is record 3, font 5 is record 4 and font 6 is record 5. A font without a record,
        // or with weight 0, gets 400, the normal weight.
        const size_t record = font > 4 ? font - 1u : font;
        const bool known = font != 4 && record < weights.size() && weights[record] != 0;
        styles.fontWeights.push_back(known ? weights[record] : 400);
    }
    return {path, globals.date1904, std::move(globals.sheets), std::move(globals.names), std::move(styles)};
}

// Sorts the start offsets and gives each sheet the next higher one, whatever order the sheet list
// has. Starts 700, 100, 300 in a stream of 1000 bytes give limits 1000, 300, 700; starts 100, 100,
// 300 give 0, 0, 1000.
void Workbook::Impl::computeSheetLimits() {
    const auto& infos = globals.sheets;
    std::vector<uint32_t> starts;
    starts.reserve(infos.size());
    for (const book::SheetInfo& info : infos)
        starts.push_back(info.streamOffset);
    std::sort(starts.begin(), starts.end());
    sheetLimits.clear();
    for (const book::SheetInfo& info : infos) {
        // The range spans the starts equal to this one, so `last` is the next higher start, or the
        // end for the last sheet.
        const auto [first, last] = std::equal_range(starts.begin(), starts.end(), info.streamOffset);
        sheetLimits.push_back(last - first > 1 ? 0 : last == starts.end() ? records.size() : *last);
    }
}

// The base class is initialised first, so takeGlobals() still finds `impl` in place before it is
// moved into impl_.
Workbook::Workbook(std::unique_ptr<Impl> impl)
    : WorkbookContents(impl->takeGlobals())
    , impl_(std::move(impl)) {}
// Defaulted here because destroying or replacing impl_ needs the complete Impl, which the header
// only declares.
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

Workbook Workbook::open(const QString& path, const QString& password) {
    return Workbook(Impl::load(readWorkbookStreamFromFile(path), path, password));
}

Workbook Workbook::openMemory(const QByteArray& data, const QString& path, const QString& password) {
    return Workbook(Impl::load(readWorkbookStreamFromMemory(data, path), path, password));
}

int Workbook::biffVersion() const {
    return impl_->globals.biffVersion;
}
int Workbook::codePage() const {
    return impl_->globals.codePage;
}
QString Workbook::streamName() const {
    return impl_->streamName;
}
std::optional<EncryptionScheme> Workbook::encryption() const {
    return impl_->encryption;
}

book::Sheet Workbook::readSheet(int index, const book::ColumnChoice& columns) const {
    const book::SheetInfo& info = sheetInfo(index);
    const uint32_t limit = impl_->sheetLimits[size_t(index)];
    // A shared start is refused only for the types whose cells would be parsed; charts and modules
    // give an empty sheet anyway.
    if (limit == 0 && (info.type == book::SheetType::Worksheet || info.type == book::SheetType::Macro))
        throw book::Corrupt(impl_->path,
                            QStringLiteral("The workbook \u201C%1\u201D is damaged: sheet \u201C%2\u201D "
                                           "starts at stream offset %3, where another sheet starts too.")
                                .arg(impl_->path, info.name, QString::number(info.streamOffset)));
    const detail::SheetParser parser(impl_->records, impl_->globals.biffVersion, impl_->decoder,
                                     impl_->globals.sst);
    return parser.parse(info, limit, columns, dateSystem1904());
}

const RecordStream& Workbook::records() const {
    return impl_->records;
}

QString Workbook::readOnlyReason(const QString& file) const {
    if (biffVersion() < 8)
        return QStringLiteral("The workbook \u201C%1\u201D is an Excel 5.0/95 workbook, which can be read but not "
                              "changed.")
            .arg(file);
    if (encryption())
        return QStringLiteral("The workbook \u201C%1\u201D is encrypted; it can be read but not changed.").arg(file);
    return {};
}

} // namespace xls
