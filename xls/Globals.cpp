/*
 * Reads the records at the start of a workbook stream into one Globals value. parse() settles the
 * BIFF version from the BOF record first, since the layout of strings, names and encryption
 * records depends on it. The reader functions then fill g_, while EXTERNSHEET and SUPBOOK data
 * stay in the parser as tables for resolving names. NAME records are set aside and decoded after
 * the loop, when those tables and the sheet list are complete. An encryption record ends the run
 * early unless the caller says the stream is decrypted.
 */
#include "xls/Globals.h"

#include "xls/CodePage.h"
#include "xls/NameFormula.h"
#include "xls/RecordTypes.h"

namespace xls::detail {
namespace {

QString quoted(const QString& path) {
    return QStringLiteral("\u201C%1\u201D").arg(path);
}

// The file stores a built-in name as a one-character code that indexes this table, so the order of
// the entries matters: code 6 gives Print_Area. A code of 14 or more gives nullptr, and readName()
// then keeps the stored text.
const char* builtInName(uint8_t code) {
    static const char* const names[] = {
        "Consolidate_Area", "Auto_Open",       "Auto_Close",   "Extract",        "Database",
        "Criteria",         "Print_Area",      "Print_Titles", "Recorder",       "Data_Form",
        "Auto_Activate",    "Auto_Deactivate", "Sheet_Title",  "_FilterDatabase"};
    return code < std::size(names) ? names[code] : nullptr;
}

// A record and the CONTINUE records right after it; leaves the cursor on the last of them.
std::vector<Record> withContinues(RecordCursor& cursor) {
    std::vector<Record> fragments{cursor.current()};
    while (cursor.nextIs(rt::Continue)) {
        cursor.advance();
        fragments.push_back(cursor.current());
    }
    return fragments;
}

class GlobalsParser {
public:
    GlobalsParser(const RecordStream& stream, bool decrypted)
        : stream_(stream)
        , where_{&stream.path(), nullptr}
        , decrypted_(decrypted) {}

    Globals parse();

private:
    void readBof(const Record& r);
    void readFilePass(const Record& r);
    void readFormat(const Record& r);
    void readBoundSheet(const Record& r);
    void readSst(RecordCursor& cursor);
    void readExternSheet(RecordCursor& cursor);
    void readName(const std::vector<Record>& fragments);

    const RecordStream& stream_;
    Where where_;
    bool decrypted_;
    Globals g_;
    std::optional<TextDecoder> decoder_;
    std::vector<ExternSheetEntry> externSheets_;
    std::vector<bool> selfSupBooks_;
    std::vector<std::vector<Record>> names_;

    // Built on first use from the code page known at that point, then kept. parse() drops it when
    // a CODEPAGE record arrives, so later byte strings are decoded with the new page.
    const TextDecoder& decoder() {
        if (!decoder_)
            decoder_.emplace(g_.codePage);
        return *decoder_;
    }
};

void GlobalsParser::readBof(const Record& r) {
    const QString& path = stream_.path();
    if (r.type == rt::Bof2 || r.type == rt::Bof3 || r.type == rt::Bof4) {
        const int biff = r.type == rt::Bof2 ? 2 : r.type == rt::Bof3 ? 3 : 4;
        throw book::NotAWorkbook(
            path, QStringLiteral("The file %1 holds an Excel %2 (BIFF%2) stream, a format older than "
                                 "Excel 5.0; save it in Excel 97-2003 format first.")
                      .arg(quoted(path), QString::number(biff)));
    }
    if (r.type != rt::Bof)
        throw book::Corrupt(
            path, QStringLiteral("The workbook %1 is damaged: its workbook stream does not start with a "
                                 "BOF record (found record %2).")
                      .arg(quoted(path), rt::describe(r.type)));
    ByteReader in(r, where_);
    const uint16_t version = in.u16();
    const uint16_t kind = in.u16();
    if (version == 0x0600)
        g_.biffVersion = 8;
    else if (version == 0x0500)
        g_.biffVersion = 5;
    else // some writers leave the version out; BIFF8 BOF records are 16 bytes, BIFF5 ones 8
        g_.biffVersion = r.body.size() >= 16 ? 8 : 5;
    if (kind != rt::BofGlobals)
        throw book::NotAWorkbook(
            path, QStringLiteral("The file %1 holds a single %2 stream rather than a workbook; only "
                                 "Excel 5.0 to 2003 workbooks are read.")
                      .arg(quoted(path),
                           kind == rt::BofChart ? QStringLiteral("chart") : QStringLiteral("worksheet")));
    g_.codePage = g_.biffVersion >= 8 ? 1200 : 1252;
}

void GlobalsParser::readFilePass(const Record& r) {
    FilePassInfo info;
    // The copied Record still views the stream's bytes through its body span, so `filePass` must
    // not outlive the stream.
    info.record = r;
    // A BIFF5 record is not searched for a type field: the version alone settles the scheme. In
    // BIFF8, type 1 is split by the major version: 1 is RC4, 2 to 4 are CryptoAPI, and anything
    // else stays Unknown, as does a type above 1.
    if (g_.biffVersion < 8) {
        info.scheme = EncryptionScheme::XorObfuscation;
    } else {
        ByteReader in(r, where_);
        const uint16_t type = in.u16();
        if (type == 0) {
            info.scheme = EncryptionScheme::XorObfuscation;
        } else if (type == 1) {
            const uint16_t major = in.u16();
            info.scheme = major == 1                   ? EncryptionScheme::Rc4
                          : (major >= 2 && major <= 4) ? EncryptionScheme::Rc4CryptoApi
                                                       : EncryptionScheme::Unknown;
        }
    }
    g_.filePass = info;
}

void GlobalsParser::readFormat(const Record& r) {
    ByteReader in(r, where_);
    const uint16_t id = in.u16();
    g_.formats[id] = g_.biffVersion >= 8 ? in.unicodeString(true) : in.byteString(false, decoder());
}

void GlobalsParser::readBoundSheet(const Record& r) {
    ByteReader in(r, where_);
    book::SheetInfo info;
    info.streamOffset = in.u32();
    // The low two bits hold the state; 0 and 3 both end up Visible.
    const uint8_t state = in.u8() & 0x03;
    const uint8_t type = in.u8();
    info.visibility = state == 1   ? book::SheetVisibility::Hidden
                      : state == 2 ? book::SheetVisibility::VeryHidden
                                   : book::SheetVisibility::Visible;
    info.type = type == 0   ? book::SheetType::Worksheet
                : type == 1 ? book::SheetType::Macro
                : type == 2 ? book::SheetType::Chart
                : type == 6 ? book::SheetType::VisualBasic
                            : book::SheetType::Other;
    info.name = g_.biffVersion >= 8 ? in.unicodeString(false) : in.byteString(false, decoder());
    // The position in this list is the sheet number that name scopes and 3-D references use, so
    // the entries must stay in file order.
    g_.sheets.push_back(std::move(info));
}

void GlobalsParser::readSst(RecordCursor& cursor) {
    std::vector<Record> fragments = withContinues(cursor);
    size_t bytes = 0;
    // Summed before the fragments are moved into the reader. With 3,000 bytes in all, a count of 4
    // billion reserves room for 1,000 strings.
    for (const Record& f : fragments)
        bytes += f.body.size();
    ContinuedReader in(std::move(fragments), where_);
    in.u32(); // total references, not needed
    const uint32_t unique = in.u32();
    // Each string takes at least 3 bytes, which bounds what a damaged count can make us reserve.
    g_.sst.reserve(std::min<size_t>(unique, bytes / 3));
    // Stops at the end of the data even when the count promises more, so the table can be shorter
    // than `unique`; SheetReader checks shared string indexes against its real size.
    for (uint32_t i = 0; i < unique && !in.atEnd(); ++i)
        g_.sst.push_back(in.richExtendedString());
}

void GlobalsParser::readExternSheet(RecordCursor& cursor) {
    if (g_.biffVersion < 8)
        return; // BIFF5 3-D references carry their sheet numbers themselves
    ContinuedReader in(withContinues(cursor), where_);
    const uint16_t count = in.u16();
    for (uint16_t i = 0; i < count; ++i) {
        ExternSheetEntry e;
        e.supBook = in.u16();
        // Signed, so that special values such as 0xFFFE become negative (-2) and biff8Sheet()
        // turns them down as sheet numbers.
        e.firstSheet = int16_t(in.u16());
        e.lastSheet = int16_t(in.u16());
        externSheets_.push_back(e);
    }
}

void GlobalsParser::readName(const std::vector<Record>& fragments) {
    ContinuedReader in(fragments, where_);
    const uint16_t flags = in.u16();
    in.u8(); // keyboard shortcut
    const uint8_t length = in.u8();
    const uint16_t formulaSize = in.u16();
    in.u16(); // BIFF5: EXTERNSHEET index; BIFF8: reserved
    const uint16_t itab = in.u16();
    in.skip(4); // lengths of menu, description, help and status texts (not kept)

    book::DefinedName name;
    name.hidden = flags & 0x0001;
    name.function = flags & 0x0002 || flags & 0x0008;
    name.builtIn = flags & 0x0020;
    // The stored number counts from 1, and 0 means the whole workbook: 3 becomes sheet 2, while 0
    // or a number past the sheet list becomes -1.
    name.localSheet = itab > 0 && itab <= g_.sheets.size() ? itab - 1 : -1;
    QString text;
    if (g_.biffVersion >= 8) {
        const uint8_t stringFlags = in.u8();
        text = in.unicodeChars(length, stringFlags & 0x01);
    } else {
        std::vector<uint8_t> raw(length);
        for (auto& b : raw)
            b = in.u8();
        text = decoder().decode(raw);
    }
    // The first character is the code, and the rest is kept behind the table's name. The test for
    // empty text guards text[0].
    if (name.builtIn && !text.isEmpty()) {
        const char* english = builtInName(uint8_t(text[0].unicode()));
        name.name = english ? QString::fromLatin1(english) + text.mid(1) : text;
    } else {
        name.name = text;
    }
    std::vector<uint8_t> rgce(formulaSize);
    for (auto& b : rgce)
        b = in.u8();
    const NameTarget target =
        parseNameFormula(rgce, g_.biffVersion, externSheets_, selfSupBooks_, int(g_.sheets.size()));
    name.area = target.area;
    // parseNameFormula() sets an area only for a sheet number below the count passed in, so the
    // index is within `sheets`. A formula with neither area nor error gets no text here.
    if (target.area)
        name.formulaText = areaText(g_.sheets[size_t(target.area->sheet)].name, *target.area);
    else if (target.refError)
        name.formulaText = QStringLiteral("#REF!");
    g_.names.push_back(std::move(name));
}

Globals GlobalsParser::parse() {
    RecordCursor cursor(stream_, 0);
    if (cursor.atEnd())
        throw book::NotAWorkbook(
            stream_.path(),
            QStringLiteral("The file %1 has an empty workbook stream.").arg(quoted(stream_.path())));
    readBof(cursor.current());
    cursor.advance();
    for (; !cursor.atEnd(); cursor.advance()) {
        // A reference into the cursor: once readSst(), readExternSheet() or withContinues() has
        // advanced it, `r` shows the last CONTINUE record instead.
        const Record& r = cursor.current();
        switch (r.type) {
        case rt::Eof:
            goto done;
        case rt::FilePass:
            if (decrypted_)
                break;
            // What follows is still encrypted, so the result holds just what came before this
            // record, and the names set aside are not decoded.
            readFilePass(r);
            return std::move(g_);
        case rt::CodePage:
            g_.codePage = ByteReader(r, where_).u16();
            decoder_.reset();
            break;
        case rt::DateMode:
            g_.date1904 = ByteReader(r, where_).u16() == 1;
            break;
        case rt::Format:
            readFormat(r);
            break;
        case rt::Font: {
            ByteReader in(r, where_);
            in.skip(6); // height, attributes, colour
            g_.fontWeights.push_back(in.u16());
            break;
        }
        // Both vectors grow by one per XF record, which keeps their positions equal to the XF
        // index.
        case rt::Xf: {
            ByteReader in(r, where_);
            g_.xfFonts.push_back(in.u16());
            g_.xfFormats.push_back(in.u16());
            break;
        }
        case rt::BoundSheet:
            readBoundSheet(r);
            break;
        case rt::Sst:
            readSst(cursor);
            break;
        // Books of other kinds are stored as false rather than left out, because EXTERNSHEET
        // entries refer to SUPBOOK records by position.
        case rt::SupBook:
            // A SUPBOOK of this workbook is 4 bytes: sheet count, then 0x0401.
            selfSupBooks_.push_back(r.body.size() == 4 && r.body[2] == 0x01 && r.body[3] == 0x04);
            break;
        case rt::ExternSheet:
            readExternSheet(cursor);
            break;
        case rt::Name:
            names_.push_back(withContinues(cursor));
            break;
        default:
            break;
        }
    }
done:
    // NAME records may refer to EXTERNSHEET entries written after them, so they are read last.
    for (const auto& fragments : names_)
        readName(fragments);
    // Moves the result out, so a parser serves for one run; parseGlobals() makes a new one per
    // call.
    return std::move(g_);
}

} // namespace

Globals parseGlobals(const RecordStream& stream, bool decrypted) {
    return GlobalsParser(stream, decrypted).parse();
}

} // namespace xls::detail
