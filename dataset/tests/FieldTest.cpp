/*
 * Checks how a field converts between its stored value, text, numbers and dates, and what it says
 * when it cannot. Most tests build a one-row dataset with a column of each kind, then read the row
 * as given or enter edit and write through setValue. Text is read and written by Qt's default
 * locale, which is global to the process, so tests that depend on it fix it with a guard. Errors
 * are compared as whole messages, since these name both the value and the field.
 */
#include "dataset/DatasetError.h"
#include "dataset/tests/MemoryDataset.h"

#include <QLocale>
#include <gtest/gtest.h>

using dataset::Bcd;
using dataset::DatasetError;
using dataset::FieldDef;
using dataset::FieldType;
using testsupport::MemoryDataset;

namespace {

// Sets the user's locale for one test and puts the previous one back.
class LocaleGuard {
public:
    // previous_ is initialised before this body runs, and a default-constructed QLocale takes the
    // default in force at that moment. It therefore holds the old locale, not the new one.
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

// Returns a text instead of failing when nothing is thrown, so the comparison in the test shows
// "no error" beside the expected message. Exceptions of other types pass through.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DatasetError& error) {
        return error.what();
    }
    return "no error";
}

// One row: a text column, a float column, a date column, a fixed-point column, an integer column.
std::unique_ptr<MemoryDataset> oneRow(const QVariant& text, const QVariant& number = {},
                                      const QVariant& date = {}, const QVariant& amount = {},
                                      const QVariant& whole = {}) {
    // The given values enter as source rows, not through setValue, so a test can place a text in a
    // number column. The sixth column, Name, starts null and holds five characters at most.
    auto ds = std::make_unique<MemoryDataset>(
        QList<FieldDef>{{QStringLiteral("Mon Sales"), FieldType::ftWideString, 255},
                        {QStringLiteral("Hours"), FieldType::ftFloat},
                        {QStringLiteral("WC"), FieldType::ftDateTime},
                        {QStringLiteral("Cost"), FieldType::ftBCD, 0, 19, 4},
                        {QStringLiteral("Life"), FieldType::ftInteger},
                        {QStringLiteral("Name"), FieldType::ftString, 5}},
        std::vector<QVector<QVariant>>{{text, number, date, amount, whole, {}}});
    ds->open();
    return ds;
}

} // namespace

TEST(Field, TextConvertsByTheUsersLocale) {
    LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
    auto ds = oneRow(QStringLiteral("1234,5"));
    EXPECT_DOUBLE_EQ(ds->fieldByName(QStringLiteral("Mon Sales")).asDouble(), 1234.5);
    ds->edit();
    ds->fieldByName(QStringLiteral("Hours")).setValue(QStringLiteral("7,25"));
    // The comma is the German decimal sign. Four decimals fit exactly: 20000,0001 is 200000001
    // ten-thousandths, with no rounding through a double.
    ds->fieldByName(QStringLiteral("Cost")).setValue(QStringLiteral("20000,0001"));
    // Day first, with the two-digit year 06 read as 2006: 2 January, not 1 February.
    ds->fieldByName(QStringLiteral("WC")).setValue(QStringLiteral("02.01.06 00:00"));
    EXPECT_DOUBLE_EQ(ds->fieldByName(QStringLiteral("Hours")).asDouble(), 7.25);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Cost")).asBcd().raw(), 200000001);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Cost")).asString(), QStringLiteral("20000,0001"));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Hours")).asString(), QStringLiteral("7,25"));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("WC")).asDateTime().date(), QDate(2006, 1, 2));
}

TEST(Field, ConversionErrorsNameTheValueAndTheField) {
    LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedKingdom));
    auto ds = oneRow(QStringLiteral("abc"));
    EXPECT_EQ(errorOf([&] { ds->fieldByName(QStringLiteral("Mon Sales")).asDouble(); }),
              "\u201Cabc\u201D is not a valid floating point value for field \u201CMon Sales\u201D");
    EXPECT_EQ(errorOf([&] { ds->fieldByName(QStringLiteral("Mon Sales")).asDateTime(); }),
              "\u201Cabc\u201D is not a valid date and time for field \u201CMon Sales\u201D");
    ds->edit();
    // A fraction is refused for an integer field, not cut down to 3.
    EXPECT_EQ(errorOf([&] { ds->fieldByName(QStringLiteral("Life")).setValue(QStringLiteral("3.5")); }),
              "\u201C3.5\u201D is not a valid integer value for field \u201CLife\u201D");
    EXPECT_EQ(errorOf([&] { ds->fieldByName(QStringLiteral("Cost")).setValue(QStringLiteral("12x")); }),
              "\u201C12x\u201D is not a valid fixed-point value for field \u201CCost\u201D");
    // 30000000000 is above 2147483647, the largest 32-bit integer, and must be refused instead of
    // wrapping to another number.
    EXPECT_EQ(errorOf([&] { ds->fieldByName(QStringLiteral("Life")).setValue(3e10); }),
              "\u201C30000000000\u201D is not a valid ftInteger value for field \u201CLife\u201D");
    EXPECT_FALSE(ds->isModified()) << "a refused value changes nothing";
}

TEST(Field, BlankCellsReadAsZeroInNumberColumnsButFailInTextColumns) {
    // Leaves each column null. Number and date columns then read as zero, while converting the
    // blank text column fails with an empty value in the message.
    auto ds = oneRow(QVariant());
    const auto& f = *ds;
    EXPECT_EQ(f.fieldByName(QStringLiteral("Hours")).asDouble(), 0.0);
    EXPECT_EQ(f.fieldByName(QStringLiteral("Life")).asInteger(), 0);
    EXPECT_EQ(f.fieldByName(QStringLiteral("Cost")).asBcd().raw(), 0);
    // Day zero of the date count is 30 December 1899, so a blank date reads as that day at
    // midnight.
    EXPECT_EQ(f.fieldByName(QStringLiteral("WC")).asDateTime(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    // As text a blank amount stays empty, although the same cell reads as 0 through asBcd.
    EXPECT_EQ(f.fieldByName(QStringLiteral("Cost")).asString(), QString());
    EXPECT_TRUE(f.fieldByName(QStringLiteral("Hours")).isNull());
    EXPECT_EQ(errorOf([&] { f.fieldByName(QStringLiteral("Mon Sales")).asDouble(); }),
              "\u201C\u201D is not a valid floating point value for field \u201CMon Sales\u201D");
    EXPECT_EQ(errorOf([&] { f.fieldByName(QStringLiteral("Mon Sales")).asDateTime(); }),
              "\u201C\u201D is not a valid date and time for field \u201CMon Sales\u201D");
}

TEST(Field, ABlankTextInANumberColumnIsABlankCell) {
    // Hours holds a single space and the date, amount and integer columns hold empty strings; both
    // forms must read as blank, not fail as bad numbers.
    auto ds = oneRow(QVariant(), QStringLiteral(" "), QString(), QString(), QString());
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Hours")).asDouble(), 0.0);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Life")).asInteger(), 0);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("WC")).asDateTime(), dataset::zeroDateTime());
}

TEST(Field, NumbersAreNotDates) {
    // Counted in days, 38718 would be 1 January 2006, yet a float column is not read as a date
    // even when its number would fit one.
    auto ds = oneRow(QVariant(), 38718.0);
    EXPECT_EQ(errorOf([&] { ds->fieldByName(QStringLiteral("Hours")).asDateTime(); }),
              "Field \u201CHours\u201D holds numbers (ftFloat) and cannot be read as a date and time");
}

TEST(Field, StoredValuesTakeTheFieldsType) {
    auto ds = oneRow(QVariant());
    ds->edit();
    auto& cost = ds->fieldByName(QStringLiteral("Cost"));
    // In ten-thousandths this is 12345678.5, and the result is 12345678, not 12345679. The whole
    // number 7 below is scaled the same way, to 70000.
    cost.setValue(1234.56785); // a double goes through the one rounding
    EXPECT_EQ(cost.value().value<Bcd>().raw(), 12345678);
    cost.setValue(7);
    EXPECT_EQ(cost.asBcd().raw(), 70000);
    auto& life = ds->fieldByName(QStringLiteral("Life"));
    // The text is converted when it is set, so the field stores an int and not the string "48".
    life.setValue(QStringLiteral("48"));
    EXPECT_EQ(life.value().typeId(), QMetaType::Int);
    life.setValue(QString());
    EXPECT_TRUE(life.isNull()) << "an empty text clears a number field";
    auto& name = ds->fieldByName(QStringLiteral("Name"));
    name.setValue(QStringLiteral("Vauxhall Astra"));
    EXPECT_EQ(name.asString(), QStringLiteral("Vauxh")) << "text is cut to the field's size";
    // "Café" takes four units and the sign two, so a cut at five would leave half of the sign. The
    // whole sign is dropped and four characters remain.
    name.setValue(QStringLiteral("Caf\u00e9\U0001F697x")); // the car sign takes two UTF-16 units
    EXPECT_EQ(name.asString(), QStringLiteral("Caf\u00e9")) << "a character is never cut in two";
    auto& wc = ds->fieldByName(QStringLiteral("WC"));
    // A date without a time is stored as midnight. As a number it is the days since 30 December
    // 1899, here 38782.
    wc.setValue(QDate(2006, 3, 6));
    EXPECT_EQ(wc.asDateTime(), QDateTime(QDate(2006, 3, 6), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(wc.asDouble(), 38782.0);
}

TEST(Field, ReadOnlyAndBrowseStateRefuseWrites) {
    auto ds = oneRow(QStringLiteral("x"));
    // The dataset is open but only browsing, and the message names both the dataset and the field.
    EXPECT_EQ(errorOf([&] { ds->fieldByName(QStringLiteral("Hours")).setValue(1.0); }),
              "Dataset \u201CMemory\u201D is not in edit or insert mode; cannot set field \u201CHours\u201D");
    // The field's own flag refuses the write even though the dataset is now in edit, and with a
    // different message.
    ds->fieldByName(QStringLiteral("Hours")).setReadOnly(true);
    ds->edit();
    EXPECT_EQ(errorOf([&] { ds->fieldByName(QStringLiteral("Hours")).setValue(1.0); }),
              "Field \u201CHours\u201D cannot be modified");
}
