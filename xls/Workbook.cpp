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
    std::vector<book::NumberStyle> xfStyles;
    // Where each sheet's substream ends at the latest: the next sheet's start; 0 when another sheet
    // claims the same start (a damaged sheet list).
    std::vector<uint32_t> sheetLimits;
    mutable std::vector<std::unique_ptr<book::Sheet>> sheets;

    void computeSheetLimits();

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
        impl->records = RecordStream(std::move(plain), path);
        impl->globals = detail::parseGlobals(impl->records, true);
    }
    impl->decoder = TextDecoder(impl->globals.codePage);
    impl->sheets.resize(impl->globals.sheets.size());
    impl->computeSheetLimits();
    impl->xfStyles.reserve(impl->globals.xfFormats.size());
    for (uint16_t id : impl->globals.xfFormats) {
        const auto custom = impl->globals.formats.find(id);
        impl->xfStyles.push_back(custom != impl->globals.formats.end()
                                     ? book::classifyFormatString(custom->second)
                                     : book::builtInNumberStyle(id));
    }
    return impl;
}

void Workbook::Impl::computeSheetLimits() {
    const auto& infos = globals.sheets;
    std::vector<uint32_t> starts;
    starts.reserve(infos.size());
    for (const book::SheetInfo& info : infos)
        starts.push_back(info.streamOffset);
    std::sort(starts.begin(), starts.end());
    sheetLimits.clear();
    for (const book::SheetInfo& info : infos) {
        const auto [first, last] = std::equal_range(starts.begin(), starts.end(), info.streamOffset);
        sheetLimits.push_back(last - first > 1 ? 0 : last == starts.end() ? records.size() : *last);
    }
}

Workbook::Workbook(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

Workbook Workbook::open(const QString& path, const QString& password) {
    return Workbook(Impl::load(readWorkbookStreamFromFile(path), path, password));
}

Workbook Workbook::openMemory(const QByteArray& data, const QString& path, const QString& password) {
    return Workbook(Impl::load(readWorkbookStreamFromMemory(data, path), path, password));
}

QString Workbook::path() const {
    return impl_->path;
}
int Workbook::biffVersion() const {
    return impl_->globals.biffVersion;
}
bool Workbook::dateSystem1904() const {
    return impl_->globals.date1904;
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
int Workbook::sheetCount() const {
    return int(impl_->globals.sheets.size());
}

const book::SheetInfo& Workbook::sheetInfo(int index) const {
    if (index < 0 || index >= sheetCount())
        throw std::out_of_range("xls::Workbook::sheetInfo: no sheet " + std::to_string(index));
    return impl_->globals.sheets[size_t(index)];
}

int Workbook::sheetIndex(const QString& name) const {
    for (int i = 0; i < sheetCount(); ++i)
        if (impl_->globals.sheets[size_t(i)].name == name)
            return i;
    return -1;
}

const book::Sheet& Workbook::sheet(int index) const {
    const book::Sheet& sheet = this->sheet(index, book::ColumnChoice::every());
    if (!sheet.keepsAllColumns())
        readAgain(index, book::ColumnChoice::every());
    return sheet;
}

void Workbook::keepColumns(int index, const std::vector<int>& columns) const {
    const auto& slot = impl_->sheets[size_t(index)];
    if (!slot) {
        sheet(index, book::ColumnChoice::only(columns));
        return;
    }
    std::vector<int> kept = book::widenedColumns(*slot, columns);
    if (!kept.empty())
        readAgain(index, book::ColumnChoice::only(std::move(kept)));
}

// Into the same Sheet, so that references to it stay good.
void Workbook::readAgain(int index, const book::ColumnChoice& columns) const {
    const detail::SheetParser parser(impl_->records, impl_->globals.biffVersion, impl_->decoder,
                                     impl_->globals.sst);
    *impl_->sheets[size_t(index)] =
        parser.parse(sheetInfo(index), impl_->sheetLimits[size_t(index)], columns, impl_->globals.date1904);
}

const book::Sheet& Workbook::sheet(int index, const book::ColumnChoice& columns) const {
    const book::SheetInfo& info = sheetInfo(index);
    auto& slot = impl_->sheets[size_t(index)];
    if (!slot) {
        const uint32_t limit = impl_->sheetLimits[size_t(index)];
        if (limit == 0 && (info.type == book::SheetType::Worksheet || info.type == book::SheetType::Macro))
            throw book::Corrupt(impl_->path,
                                QStringLiteral("The workbook \u201C%1\u201D is damaged: sheet \u201C%2\u201D "
                                               "starts at stream offset %3, where another sheet starts too.")
                                    .arg(impl_->path, info.name, QString::number(info.streamOffset)));
        const detail::SheetParser parser(impl_->records, impl_->globals.biffVersion, impl_->decoder,
                                         impl_->globals.sst);
        slot = std::make_unique<book::Sheet>(parser.parse(info, limit, columns, impl_->globals.date1904));
    }
    return *slot;
}

const std::vector<book::DefinedName>& Workbook::names() const {
    return impl_->globals.names;
}

uint16_t Workbook::formatId(uint16_t xfIndex) const {
    const auto& xfs = impl_->globals.xfFormats;
    return xfIndex < xfs.size() ? xfs[xfIndex] : 0;
}

QString Workbook::formatString(uint16_t xfIndex) const {
    const uint16_t id = formatId(xfIndex);
    const auto custom = impl_->globals.formats.find(id);
    return custom != impl_->globals.formats.end() ? custom->second : book::builtInFormatString(id);
}

book::NumberStyle Workbook::numberStyle(uint16_t xfIndex) const {
    return xfIndex < impl_->xfStyles.size() ? impl_->xfStyles[xfIndex] : book::NumberStyle::General;
}

int Workbook::fontWeight(uint16_t xfIndex) const {
    const auto& xfFonts = impl_->globals.xfFonts;
    const auto& weights = impl_->globals.fontWeights;
    if (xfIndex >= xfFonts.size())
        return 400;
    // [MS-XLS] 2.5.129 FontIndex: there is no font 4, so the records from the fifth on count one higher.
    uint16_t font = xfFonts[xfIndex];
    if (font == 4)
        return 400;
    if (font > 4)
        --font;
    return font < weights.size() && weights[font] != 0 ? weights[font] : 400;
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
