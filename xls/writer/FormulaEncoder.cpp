/*
 * Turns the text of a formula into the reverse Polish tokens of an Excel 97-2003 cell formula in a
 * single pass, without building a tree. Recursive descent runs from comparisons, the loosest
 * operators, down to single operands, and each level appends its operands to one shared buffer
 * before its own token. `root_` remembers where the latest operand's last token starts, so that a
 * token class chosen before an operator was seen can still be patched. Input outside the supported
 * grammar throws FormulaNotEncodable, so no partial token list is returned.
 */
#include "xls/writer/FormulaEncoder.h"

#include "book/Sheet.h"
#include "xls/writer/ByteBuffer.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace xls::writer {
namespace {

// [MS-XLS] 2.5.198 Ptg: token numbers; operand tokens carry a class in bits 5-6.
namespace ptg {
constexpr uint8_t Add = 0x03, Sub = 0x04, Mul = 0x05, Div = 0x06, Power = 0x07, Concat = 0x08;
constexpr uint8_t Lt = 0x09, Le = 0x0A, Eq = 0x0B, Ge = 0x0C, Gt = 0x0D, Ne = 0x0E;
constexpr uint8_t Uplus = 0x12, Uminus = 0x13, Percent = 0x14, Paren = 0x15, MissArg = 0x16, Str = 0x17;
constexpr uint8_t Attr = 0x19, Err = 0x1C, Bool = 0x1D, Int = 0x1E, Num = 0x1F;
// These numbers are incomplete on their own: Ref is 0x04, the same as Sub, and only a class turns
// it into an operand token, as in 0x04 | 0x40 = 0x44 for a reference taken as a value.
constexpr uint8_t Func = 0x01, FuncVar = 0x02, Ref = 0x04, Area = 0x05; // with a class added
} // namespace ptg

// Token classes: what the token gives to its consumer.
enum class Cls : uint8_t { Ref = 0x20, Value = 0x40, Array = 0x60 };

struct Function {
    uint16_t index; // [MS-XLS] 2.5.198.17 Ftab / Cetab
    // The two counts also choose the token: when they are equal, call() writes Func without an
    // argument count, otherwise FuncVar with one. A wrong range in the table therefore changes the
    // bytes written, not just the check.
    uint8_t minArgs;
    uint8_t maxArgs;
    bool returnsRef; // INDEX, OFFSET: the token takes the class its place asks for
    bool isVolatile;
    const char* params; // class each argument is taken in (R, V, A); the last letter repeats
};

// Keys must be in upper case, because word() converts a name before call() looks it up. The table
// is built on first use and only read afterwards.
const QHash<QString, Function>& functions() {
    static const QHash<QString, Function> table = {
        {QStringLiteral("COUNT"), {0, 0, 30, false, false, "R"}},
        {QStringLiteral("IF"), {1, 2, 3, false, false, "VRR"}},
        {QStringLiteral("ISNA"), {2, 1, 1, false, false, "V"}},
        {QStringLiteral("ISERROR"), {3, 1, 1, false, false, "V"}},
        {QStringLiteral("SUM"), {4, 0, 30, false, false, "R"}},
        {QStringLiteral("AVERAGE"), {5, 1, 30, false, false, "R"}},
        {QStringLiteral("MIN"), {6, 1, 30, false, false, "R"}},
        {QStringLiteral("MAX"), {7, 1, 30, false, false, "R"}},
        {QStringLiteral("ROW"), {8, 0, 1, false, false, "R"}},
        {QStringLiteral("COLUMN"), {9, 0, 1, false, false, "R"}},
        {QStringLiteral("NA"), {10, 0, 0, false, false, ""}},
        {QStringLiteral("NPV"), {11, 2, 30, false, false, "VR"}},
        {QStringLiteral("PI"), {19, 0, 0, false, false, ""}},
        {QStringLiteral("SQRT"), {20, 1, 1, false, false, "V"}},
        {QStringLiteral("EXP"), {21, 1, 1, false, false, "V"}},
        {QStringLiteral("LN"), {22, 1, 1, false, false, "V"}},
        {QStringLiteral("ABS"), {24, 1, 1, false, false, "V"}},
        {QStringLiteral("INT"), {25, 1, 1, false, false, "V"}},
        {QStringLiteral("ROUND"), {27, 2, 2, false, false, "V"}},
        {QStringLiteral("INDEX"), {29, 2, 4, true, false, "RV"}},
        {QStringLiteral("MID"), {31, 3, 3, false, false, "V"}},
        {QStringLiteral("LEN"), {32, 1, 1, false, false, "V"}},
        {QStringLiteral("VALUE"), {33, 1, 1, false, false, "V"}},
        {QStringLiteral("AND"), {36, 1, 30, false, false, "R"}},
        {QStringLiteral("OR"), {37, 1, 30, false, false, "R"}},
        {QStringLiteral("NOT"), {38, 1, 1, false, false, "V"}},
        {QStringLiteral("MOD"), {39, 2, 2, false, false, "V"}},
        {QStringLiteral("TEXT"), {48, 2, 2, false, false, "V"}},
        {QStringLiteral("PMT"), {59, 3, 5, false, false, "V"}},
        {QStringLiteral("DATE"), {65, 3, 3, false, false, "V"}},
        {QStringLiteral("DAY"), {67, 1, 1, false, false, "V"}},
        {QStringLiteral("MONTH"), {68, 1, 1, false, false, "V"}},
        {QStringLiteral("YEAR"), {69, 1, 1, false, false, "V"}},
        {QStringLiteral("NOW"), {74, 0, 0, false, true, ""}},
        {QStringLiteral("OFFSET"), {78, 3, 5, true, true, "RV"}},
        {QStringLiteral("VLOOKUP"), {102, 3, 4, false, false, "VRRV"}},
        {QStringLiteral("LOWER"), {112, 1, 1, false, false, "V"}},
        {QStringLiteral("UPPER"), {113, 1, 1, false, false, "V"}},
        {QStringLiteral("LEFT"), {115, 1, 2, false, false, "V"}},
        {QStringLiteral("RIGHT"), {116, 1, 2, false, false, "V"}},
        {QStringLiteral("TRIM"), {118, 1, 1, false, false, "V"}},
        {QStringLiteral("SUBSTITUTE"), {120, 3, 4, false, false, "V"}},
        {QStringLiteral("ISBLANK"), {129, 1, 1, false, false, "V"}},
        {QStringLiteral("COUNTA"), {169, 0, 30, false, false, "R"}},
        {QStringLiteral("ROUNDUP"), {212, 2, 2, false, false, "V"}},
        {QStringLiteral("ROUNDDOWN"), {213, 2, 2, false, false, "V"}},
        {QStringLiteral("TODAY"), {221, 0, 0, false, true, ""}},
        {QStringLiteral("DB"), {247, 4, 5, false, false, "V"}},
        {QStringLiteral("CONCATENATE"), {336, 0, 30, false, false, "V"}},
        {QStringLiteral("SUMIF"), {345, 2, 3, false, false, "RVR"}},
        {QStringLiteral("COUNTIF"), {346, 2, 2, false, false, "RV"}},
    };
    return table;
}

// Clamps the argument number to the last letter of `params`: with "VRRV" the arguments 0 to 3 give
// V, R, R, V, and with "R" argument 5 still gives R. An empty string gives Value; it is reached by
// input such as PI(1), which call() refuses afterwards for its argument count.
Cls paramClass(const Function& f, int argument) {
    const int n = int(std::strlen(f.params));
    const char c = n == 0 ? 'V' : f.params[std::min(argument, n - 1)];
    return c == 'R' ? Cls::Ref : c == 'A' ? Cls::Array : Cls::Value;
}

// Row and column count from zero, and a "$" clears the matching flag: "$C$17" becomes row 16,
// column 2, both flags false.
struct CellRef {
    int row = 0, col = 0;
    bool rowRelative = true, colRelative = true;
};

// Good for one formula: run() moves the tokens out of the buffer. The text is held by reference
// and must outlive the encoder.
class Encoder {
public:
    explicit Encoder(const QString& text)
        : s_(text) {
        if (pos_ < s_.size() && s_[pos_] == QLatin1Char('='))
            ++pos_;
    }

    EncodedFormula run() {
        if (s_.size() > 8192)
            refuse(QStringLiteral("it is longer than the 8,192 characters of an Excel formula"));
        skipSpaces();
        if (atEnd())
            refuse(QStringLiteral("the formula is empty"));
        // The cell needs a value, so the outermost level asks for that class: "=A1" yields token
        // 0x44, not 0x24.
        comparison(Cls::Value);
        skipSpaces();
        // The parser simply stops at the first character that cannot continue the expression, so
        // whatever is left is an error. Positions count from 1 and include the leading "=": in "=1
        // 2" the stray "2" is at position 4.
        if (!atEnd())
            refuse(QStringLiteral("\u201C%1\u201D at position %2 is not expected there")
                       .arg(s_.mid(pos_, 10))
                       .arg(pos_ + 1));
        // Excel's own limit for the tokens of one formula.
        if (out_.size() > 1800)
            refuse(QStringLiteral(
                "it is longer than the 1,800 bytes of tokens an Excel 97-2003 formula may have"));
        EncodedFormula result;
        result.tokens = std::move(out_.vector());
        if (volatile_) // tAttrVolatile first: Excel recalculates the cell on every change
            result.tokens.insert(result.tokens.begin(), {ptg::Attr, 0x01, 0x00, 0x00});
        result.volatileFunction = volatile_;
        return result;
    }

private:
    [[noreturn]] void refuse(const QString& why) const { throw FormulaNotEncodable(why); }

    bool atEnd() const { return pos_ >= s_.size(); }
    QChar peek(qsizetype ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : QChar(); }
    void skipSpaces() {
        while (!atEnd() && s_[pos_].isSpace())
            ++pos_;
    }
    // Spaces before the operator stay consumed even when it does not match and false is returned.
    bool take(QLatin1StringView op) {
        skipSpaces();
        if (s_.mid(pos_, op.size()) == op) {
            pos_ += op.size();
            return true;
        }
        return false;
    }

    // Each operand or operator token starts at `root_`; in reverse Polish the last token of an operand is
    // its root, whose class an operator may have to change to "value".
    void begin() { root_ = out_.size(); }
    // Patches the class bits of the token at `root_`: 0x24 & 0x9F is 0x04, and with 0x40 added it
    // becomes 0x44. Operators and constants lie below 0x20, carry no class and are left alone.
    void toValue() {
        uint8_t& t = out_.data()[root_];
        if (t >= 0x20 && t < 0x80)
            t = uint8_t((t & 0x9F) | uint8_t(Cls::Value));
    }
    // Moves `root_` to the operator, which is now the last token of the combined operand, so a
    // following toValue() does not touch the operand before it.
    void op(uint8_t token) {
        begin();
        out_.u8(token);
    }

    // A binary level: operands of an operator are values; an operand alone keeps the class asked for.
    template <typename Next>
    void binary(Cls cls, std::initializer_list<std::pair<QLatin1StringView, uint8_t>> ops, Next next) {
        // The left operand is read before it is known whether an operator follows, so it first
        // gets the class the caller asked for. SUM(A1) keeps the reference token 0x24; in
        // SUM(A1+1) the "+" makes toValue() below turn it into 0x44.
        next(cls);
        for (;;) {
            uint8_t token = 0;
            for (const auto& [text, t] : ops)
                if (take(text)) {
                    token = t;
                    break;
                }
            // Zero can stand for "no operator here" because none of the operator tokens has that
            // number.
            if (!token)
                return;
            toValue();
            next(Cls::Value);
            toValue();
            // Written after both operands, as reverse Polish requires. Looping instead of
            // recursing makes the level left associative: 8-3-2 becomes 8 3 - 2 -, which is 3 and
            // not 7.
            op(token);
        }
    }

    void comparison(Cls cls) {
        // Two-character operators first, so that "<=" is not read as "<".
        binary(cls,
               {{QLatin1StringView("<="), ptg::Le},
                {QLatin1StringView(">="), ptg::Ge},
                {QLatin1StringView("<>"), ptg::Ne},
                {QLatin1StringView("<"), ptg::Lt},
                {QLatin1StringView(">"), ptg::Gt},
                {QLatin1StringView("="), ptg::Eq}},
               [this](Cls c) { concatenation(c); });
    }
    void concatenation(Cls cls) {
        binary(cls, {{QLatin1StringView("&"), ptg::Concat}}, [this](Cls c) { additive(c); });
    }
    void additive(Cls cls) {
        binary(cls, {{QLatin1StringView("+"), ptg::Add}, {QLatin1StringView("-"), ptg::Sub}},
               [this](Cls c) { multiplicative(c); });
    }
    void multiplicative(Cls cls) {
        binary(cls, {{QLatin1StringView("*"), ptg::Mul}, {QLatin1StringView("/"), ptg::Div}},
               [this](Cls c) { power(c); });
    }
    // Left associative like the other levels, as in Excel: 2^3^2 is (2^3)^2 = 64, not 2^9 = 512.
    void power(Cls cls) {
        binary(cls, {{QLatin1StringView("^"), ptg::Power}}, [this](Cls c) { percent(c); });
    }
    // Applied after the sign and repeatable: "-50%" becomes 50, Uminus, Percent, and "5%%" gets
    // two Percent tokens.
    void percent(Cls cls) {
        unary(cls);
        while (take(QLatin1StringView("%"))) {
            toValue();
            op(ptg::Percent);
        }
    }
    // Parentheses, function calls and signs nest by recursion, each level counted, so that no formula runs
    // the stack out; Excel itself stops far below this.
    struct Nesting {
        explicit Nesting(Encoder& e)
            : encoder(e) {
            // Each primary() counts as well as each sign, so the innermost operand takes a level
            // of its own. The destructor gives the level back, which makes this a limit on depth
            // and not on the length of a formula.
            if (++encoder.depth_ > 64)
                encoder.refuse(
                    QStringLiteral("its parentheses, functions and signs are nested more than 64 deep"));
        }
        ~Nesting() { --encoder.depth_; }
        Encoder& encoder;
    };

    // Negation binds tighter than "^" in Excel: -2^2 is 4.
    void unary(Cls cls) {
        if (take(QLatin1StringView("-"))) {
            const Nesting nested(*this);
            // Calls itself so that signs can be stacked: "--1" becomes 1, Uminus, Uminus.
            unary(Cls::Value);
            toValue();
            op(ptg::Uminus);
        } else if (take(QLatin1StringView("+"))) {
            const Nesting nested(*this);
            unary(Cls::Value);
            toValue();
            op(ptg::Uplus);
        } else {
            primary(cls);
        }
    }

    void primary(Cls cls) {
        const Nesting nested(*this);
        skipSpaces();
        if (atEnd())
            refuse(QStringLiteral("it ends where a value or reference is expected"));
        const QChar c = peek();
        if (c == QLatin1Char('(')) {
            ++pos_;
            // Inside the parentheses parsing starts again at the loosest level, with the class
            // handed through, so SUM((A1)) still asks for a reference.
            comparison(cls);
            if (!take(QLatin1StringView(")")))
                refuse(QStringLiteral("a parenthesis opened is not closed"));
            // The token leaves the result as it is, since the token order already fixes the
            // grouping; Excel needs it to show the parentheses again.
            op(ptg::Paren);
            return;
        }
        if (c == QLatin1Char('"'))
            return text();
        if (c == QLatin1Char('#'))
            return errorValue();
        if (c.isDigit() || c == QLatin1Char('.'))
            return number();
        if (c.isLetter() || c == QLatin1Char('$') || c == QLatin1Char('_'))
            return word(cls);
        if (c == QLatin1Char('\''))
            refuse(QStringLiteral("references to other sheets cannot be written"));
        refuse(QStringLiteral("\u201C%1\u201D at position %2 is not expected there")
                   .arg(QString(c), QString::number(pos_ + 1)));
    }

    void text() {
        ++pos_;
        QString value;
        for (;;) {
            if (atEnd())
                refuse(QStringLiteral("a text in quotes is not closed"));
            const QChar c = s_[pos_++];
            if (c == QLatin1Char('"')) {
                // A quote ends the text unless another follows it: "a""b" is read as the three
                // characters a"b.
                if (peek() != QLatin1Char('"'))
                    break;
                ++pos_; // "" is one quote inside a text
            }
            value += c;
        }
        // The length goes into a single byte, so a longer text would be cut by the cast below.
        if (value.size() > 255)
            refuse(QStringLiteral("a text in it is longer than 255 characters"));
        begin();
        out_.u8(ptg::Str);
        out_.u8(uint8_t(value.size()));
        out_.u8(1); // UTF-16LE characters
        for (QChar ch : value)
            out_.u16(ch.unicode());
    }

    void errorValue() {
        static const std::pair<const char*, uint8_t> errors[] = {
            {"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
            {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A}};
        // Compares only as many characters as each name has, ignoring case. The order of the table
        // does not matter, because no name in it is the beginning of another.
        for (const auto& [name, code] : errors) {
            const QLatin1StringView n(name);
            if (s_.mid(pos_, n.size()).compare(n, Qt::CaseInsensitive) == 0) {
                pos_ += n.size();
                begin();
                out_.u8(ptg::Err);
                out_.u8(code);
                return;
            }
        }
        refuse(QStringLiteral("\u201C%1\u201D is not an error value").arg(s_.mid(pos_, 8)));
    }

    void number() {
        const qsizetype start = pos_;
        while (!atEnd() && (peek().isDigit() || peek() == QLatin1Char('.')))
            ++pos_;
        // An exponent is taken only when a digit follows it. "1.5E3" is read whole, while in "1E+"
        // the number ends at 1 and the "E" is left for the caller to refuse.
        if (!atEnd() && (peek() == QLatin1Char('E') || peek() == QLatin1Char('e'))) {
            qsizetype p = pos_ + 1;
            if (p < s_.size() && (s_[p] == QLatin1Char('+') || s_[p] == QLatin1Char('-')))
                ++p;
            if (p < s_.size() && s_[p].isDigit()) {
                pos_ = p;
                while (!atEnd() && peek().isDigit())
                    ++pos_;
            }
        }
        const QString literal = s_.mid(start, pos_ - start);
        bool ok = false;
        const double value = literal.toDouble(&ok); // always "." as the decimal point, as Excel's own syntax
        // The scan above accepts several points, so "1.2.3" arrives here in one piece and is
        // refused; so is a literal too large for a double.
        if (!ok || !std::isfinite(value))
            refuse(QStringLiteral("\u201C%1\u201D is not a number").arg(literal));
        begin();
        // Goes by the value and not the spelling: 2, 2.0 and 1.5E3 take the short integer token,
        // 0.5 and 65536 the eight-byte one. A sign is not part of the literal, since unary()
        // handles it.
        if (value >= 0 && value <= 65535 && value == std::floor(value)) {
            out_.u8(ptg::Int);
            out_.u16(uint16_t(value));
        } else {
            out_.u8(ptg::Num);
            out_.f64(value);
        }
    }

    // A name, a reference, a Boolean or a function call.
    void word(Cls cls) {
        const qsizetype start = pos_;
        while (!atEnd() && (peek().isLetterOrNumber() || peek() == QLatin1Char('$') ||
                            peek() == QLatin1Char('_') || peek() == QLatin1Char('.')))
            ++pos_;
        const QString w = s_.mid(start, pos_ - start);
        if (peek() == QLatin1Char('!'))
            refuse(QStringLiteral("references to other sheets (%1!) cannot be written").arg(w));
        skipSpaces();
        // Tested before cellRef(), since a function name can look like a cell: LOG10 would read as
        // column LOG, row 10, and be refused as outside the sheet rather than as a function.
        if (peek() == QLatin1Char('('))
            return call(w.toUpper(), cls);
        if (auto first = cellRef(w)) {
            if (peek() == QLatin1Char(':')) {
                ++pos_;
                const qsizetype second = pos_;
                while (!atEnd() && (peek().isLetterOrNumber() || peek() == QLatin1Char('$')))
                    ++pos_;
                const auto last = cellRef(s_.mid(second, pos_ - second));
                if (!last)
                    refuse(QStringLiteral("\u201C%1\u201D is not a range").arg(s_.mid(start, pos_ - start)));
                return area(*first, *last, cls);
            }
            return reference(*first, cls);
        }
        // TRUE and FALSE get this far because cellRef() gives up on words of more than three
        // letters.
        const QString upper = w.toUpper();
        if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) {
            begin();
            out_.u8(ptg::Bool);
            out_.u8(upper == QLatin1String("TRUE") ? 1 : 0);
            return;
        }
        if (peek() == QLatin1Char(':'))
            refuse(QStringLiteral("whole rows or columns (%1:...) cannot be written").arg(w));
        refuse(
            QStringLiteral("\u201C%1\u201D is neither a cell reference nor a known function; names cannot be "
                           "written")
                .arg(w));
    }

    // "B6", "$C$17", "E$3": columns A to IV, rows 1 to 65,536.
    static std::optional<CellRef> cellRef(const QString& w) {
        // Returns nothing when the word does not have the form of a reference, which lets word()
        // try other readings. A word that has the form but lies outside the grid throws instead,
        // so that the message can name the limits.
        CellRef r;
        qsizetype i = 0;
        if (i < w.size() && w[i] == QLatin1Char('$')) {
            r.colRelative = false;
            ++i;
        }
        int col = 0, letters = 0;
        while (i < w.size() && w[i].isLetter() && w[i].unicode() < 128) {
            // Base 26 with digits 1 to 26 and no zero: "IV" is 9 * 26 + 22 = 256, the last column,
            // stored below as 255.
            col = col * 26 + (w[i].toUpper().unicode() - 'A' + 1);
            ++i;
            if (++letters > 3)
                return std::nullopt;
        }
        if (letters == 0)
            return std::nullopt;
        if (i < w.size() && w[i] == QLatin1Char('$')) {
            r.rowRelative = false;
            ++i;
        }
        if (i >= w.size() || !w[i].isDigit())
            return std::nullopt;
        int row = 0;
        for (; i < w.size(); ++i) {
            if (!w[i].isDigit() || w[i].unicode() >= 128)
                return std::nullopt;
            row = row * 10 + (w[i].unicode() - '0');
            // Stops a long run of digits before `row` could overflow; the largest value computed
            // stays just above ten million.
            if (row > 1000000)
                return std::nullopt;
        }
        if (col > book::kBiff8Grid.cols || row < 1 || row > book::kBiff8Grid.rows)
            throw FormulaNotEncodable(QStringLiteral("the cell %1 is outside the 65,536 rows and 256 columns "
                                                     "(A to IV) of an Excel 97-2003 sheet")
                                          .arg(w));
        r.row = row - 1;
        r.col = col - 1;
        return r;
    }

    // Columns go up to 255, which leaves the top bits free for the flags. "B6" gives 0xC001,
    // "$C$17" gives 0x0002 and "E$3" gives 0x4004. The row's flag lives here too, because a row
    // number can fill all 16 bits of its own field.
    static uint16_t colField(int col, bool colRelative, bool rowRelative) {
        return uint16_t(col | (colRelative ? 0x4000 : 0) | (rowRelative ? 0x8000 : 0));
    }

    void reference(const CellRef& r, Cls cls) {
        begin();
        out_.u8(uint8_t(ptg::Ref | uint8_t(cls)));
        out_.u16(uint16_t(r.row));
        out_.u16(colField(r.col, r.colRelative, r.rowRelative));
    }

    void area(CellRef a, CellRef b, Cls cls) {
        // B2:A1 is the same range as A1:B2; the file keeps first <= last.
        if (a.row > b.row) {
            std::swap(a.row, b.row);
            std::swap(a.rowRelative, b.rowRelative);
        }
        // Rows and columns are ordered independently, and each "$" moves with its coordinate:
        // B1:$A2 becomes $A1:B2.
        if (a.col > b.col) {
            std::swap(a.col, b.col);
            std::swap(a.colRelative, b.colRelative);
        }
        begin();
        out_.u8(uint8_t(ptg::Area | uint8_t(cls)));
        out_.u16(uint16_t(a.row));
        out_.u16(uint16_t(b.row));
        out_.u16(colField(a.col, a.colRelative, a.rowRelative));
        out_.u16(colField(b.col, b.colRelative, b.rowRelative));
    }

    // Encodes the arguments as they are read and the function token last, so the arguments are
    // already in the buffer when it is written. `name` must be in upper case, and `pos_` must rest
    // on the opening parenthesis.
    void call(const QString& name, Cls cls) {
        const auto it = functions().constFind(name);
        if (it == functions().constEnd())
            refuse(QStringLiteral("the function %1 is not one the writer knows in the Excel 97-2003 format")
                       .arg(name));
        const Function& f = *it;
        ++pos_; // "("
        int args = 0;
        skipSpaces();
        // Checked ahead of the loop because F() has no arguments, whereas an empty place inside
        // the loop counts as one: F(,) has two.
        if (peek() == QLatin1Char(')')) {
            ++pos_;
        } else {
            for (;;) {
                skipSpaces();
                if (peek() == QLatin1Char(',') || peek() == QLatin1Char(')')) {
                    begin();
                    out_.u8(ptg::MissArg); // an argument left out: F(1,,2)
                } else {
                    // Goes back to the loosest level with the class this parameter takes. In
                    // VLOOKUP(A1,B1:C9,2) the first argument becomes a value token, 0x44, and the
                    // range stays a reference, 0x25.
                    comparison(paramClass(f, args));
                }
                ++args;
                skipSpaces();
                if (take(QLatin1StringView(",")))
                    continue;
                if (take(QLatin1StringView(")")))
                    break;
                refuse(atEnd()
                           ? QStringLiteral("the arguments of %1 are not closed with \u201C)\u201D").arg(name)
                           : QStringLiteral("\u201C%1\u201D in the arguments of %2 is not expected there")
                                 .arg(peek())
                                 .arg(name));
            }
        }
        // The count is known only after all arguments have been encoded; throwing discards their
        // tokens together with the encoder. Passing this check also guarantees that the count fits
        // its byte below.
        if (args < f.minArgs || args > f.maxArgs)
            refuse(f.minArgs == f.maxArgs ? QStringLiteral("%1 takes %2 argument(s), not %3")
                                                .arg(name, QString::number(f.minArgs), QString::number(args))
                                          : QStringLiteral("%1 takes %2 to %3 arguments, not %4")
                                                .arg(name, QString::number(f.minArgs),
                                                     QString::number(f.maxArgs), QString::number(args)));
        // One volatile function anywhere, even deep inside an argument, marks the whole formula;
        // run() then puts the attribute in front.
        volatile_ = volatile_ || f.isVolatile;
        // SUM(INDEX(A1:B9,2,1)) gives INDEX the reference token 0x22, since its result can serve
        // as a range. ABS in the same place gets 0x41, because it yields a plain value whatever
        // the caller asked for.
        const Cls own = f.returnsRef ? cls : (cls == Cls::Array ? Cls::Array : Cls::Value);
        begin();
        if (f.minArgs == f.maxArgs) {
            out_.u8(uint8_t(ptg::Func | uint8_t(own)));
            out_.u16(f.index);
        } else {
            out_.u8(uint8_t(ptg::FuncVar | uint8_t(own)));
            out_.u8(uint8_t(args));
            out_.u16(f.index);
        }
    }

    const QString& s_;
    qsizetype pos_ = 0;
    ByteBuffer out_;
    // Meaningful only once an operand has been written, so toValue() must follow a call that has
    // parsed one.
    size_t root_ = 0;
    bool volatile_ = false;
    int depth_ = 0;
};

} // namespace

// Each call uses a fresh encoder, so no state passes from one formula to the next. The leading "="
// is optional.
EncodedFormula encodeFormula(const QString& formula) {
    return Encoder(formula).run();
}

} // namespace xls::writer
