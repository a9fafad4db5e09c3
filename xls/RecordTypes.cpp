/*
 * Turns a record type number into text for messages, such as the stream's error about a record
 * body that overruns. A switch finds the name, and the number is always added in hexadecimal.
 */
#include "xls/RecordTypes.h"

namespace xls::rt {

QString describe(uint16_t type) {
    // Stays null for a type without a case below. That includes some constants of the header, such
    // as ExtSst, ShrFmla and Array, which therefore show as a bare number.
    const char* name = nullptr;
    switch (type) {
    case Bof:
        name = "BOF";
        break;
    case Eof:
        name = "EOF";
        break;
    case Continue:
        name = "CONTINUE";
        break;
    case FilePass:
        name = "FILEPASS";
        break;
    case CodePage:
        name = "CODEPAGE";
        break;
    case DateMode:
        name = "DATEMODE";
        break;
    case Format:
        name = "FORMAT";
        break;
    case Xf:
        name = "XF";
        break;
    case Font:
        name = "FONT";
        break;
    case ColInfo:
        name = "COLINFO";
        break;
    case DefColWidth:
        name = "DEFCOLWIDTH";
        break;
    case StandardWidth:
        name = "STANDARDWIDTH";
        break;
    case BoundSheet:
        name = "BOUNDSHEET";
        break;
    case Sst:
        name = "SST";
        break;
    case Name:
        name = "NAME";
        break;
    case ExternSheet:
        name = "EXTERNSHEET";
        break;
    case SupBook:
        name = "SUPBOOK";
        break;
    case Dimensions:
        name = "DIMENSIONS";
        break;
    case LabelSst:
        name = "LABELSST";
        break;
    case Label:
        name = "LABEL";
        break;
    case RString:
        name = "RSTRING";
        break;
    case Number:
        name = "NUMBER";
        break;
    case Rk:
        name = "RK";
        break;
    case MulRk:
        name = "MULRK";
        break;
    case BoolErr:
        name = "BOOLERR";
        break;
    case Blank:
        name = "BLANK";
        break;
    case MulBlank:
        name = "MULBLANK";
        break;
    case Formula:
        name = "FORMULA";
        break;
    case String:
        name = "STRING";
        break;
    default:
        break;
    }
    // Padded to four digits. toUpper also raises the prefix, so "0x01ae" becomes "0X01AE" and the
    // last step restores "0x01AE"; hex digits hold no X, so only the prefix can match.
    const QString hex = QStringLiteral("0x%1")
                            .arg(type, 4, 16, QLatin1Char('0'))
                            .toUpper()
                            .replace(QStringLiteral("0X"), QStringLiteral("0x"));
    // SupBook gives "SUPBOOK (0x01AE)"; an unnamed type gives the hex text alone.
    return name ? QStringLiteral("%1 (%2)").arg(QLatin1String(name), hex) : hex;
}

} // namespace xls::rt
