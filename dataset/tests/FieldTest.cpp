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
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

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
    ds->fieldByName(QStringLiteral("Cost")).setValue(QStringLiteral("20000,0001"));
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
              "'abc' is not a valid floating point value for field 'Mon Sales'");
    EXPECT_EQ(errorOf([&] { ds->fieldByName(QStringLiteral("Mon Sales")).asDateTime(); }),
              "'abc' is not a valid date and time for field 'Mon Sales'");
    ds->edit();
    EXPECT_EQ(errorOf([&] { ds->fieldByName(QStringLiteral("Life")).setValue(QStringLiteral("3.5")); }),
              "'3.5' is not a valid integer value for field 'Life'");
    EXPECT_EQ(errorOf([&] { ds->fieldByName(QStringLiteral("Cost")).setValue(QStringLiteral("12x")); }),
              "'12x' is not a valid fixed-point value for field 'Cost'");
    EXPECT_EQ(errorOf([&] { ds->fieldByName(QStringLiteral("Life")).setValue(3e10); }),
              "'30000000000' is not a valid ftInteger value for field 'Life'");
    EXPECT_FALSE(ds->isModified()) << "a refused value changes nothing";
}

TEST(Field, BlankCellsReadAsZeroInNumberColumnsButFailInTextColumns) {
    auto ds = oneRow(QVariant());
    const auto& f = *ds;
    EXPECT_EQ(f.fieldByName(QStringLiteral("Hours")).asDouble(), 0.0);
    EXPECT_EQ(f.fieldByName(QStringLiteral("Life")).asInteger(), 0);
    EXPECT_EQ(f.fieldByName(QStringLiteral("Cost")).asBcd().raw(), 0);
    EXPECT_EQ(f.fieldByName(QStringLiteral("WC")).asDateTime(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(f.fieldByName(QStringLiteral("Cost")).asString(), QString());
    EXPECT_TRUE(f.fieldByName(QStringLiteral("Hours")).isNull());
    EXPECT_EQ(errorOf([&] { f.fieldByName(QStringLiteral("Mon Sales")).asDouble(); }),
              "'' is not a valid floating point value for field 'Mon Sales'");
    EXPECT_EQ(errorOf([&] { f.fieldByName(QStringLiteral("Mon Sales")).asDateTime(); }),
              "'' is not a valid date and time for field 'Mon Sales'");
}

TEST(Field, ABlankTextInANumberColumnIsABlankCell) {
    auto ds = oneRow(QVariant(), QStringLiteral(" "), QString(), QString(), QString());
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Hours")).asDouble(), 0.0);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Life")).asInteger(), 0);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("WC")).asDateTime(), dataset::zeroDateTime());
}

TEST(Field, NumbersAreNotDates) {
    auto ds = oneRow(QVariant(), 38718.0);
    EXPECT_EQ(errorOf([&] { ds->fieldByName(QStringLiteral("Hours")).asDateTime(); }),
              "Field 'Hours' holds numbers (ftFloat) and cannot be read as a date and time");
}

TEST(Field, StoredValuesTakeTheFieldsType) {
    auto ds = oneRow(QVariant());
    ds->edit();
    auto& cost = ds->fieldByName(QStringLiteral("Cost"));
    cost.setValue(1234.56785); // a double goes through the one rounding
    EXPECT_EQ(cost.value().value<Bcd>().raw(), 12345678);
    cost.setValue(7);
    EXPECT_EQ(cost.asBcd().raw(), 70000);
    auto& life = ds->fieldByName(QStringLiteral("Life"));
    life.setValue(QStringLiteral("48"));
    EXPECT_EQ(life.value().typeId(), QMetaType::Int);
    life.setValue(QString());
    EXPECT_TRUE(life.isNull()) << "an empty text clears a number field";
    auto& name = ds->fieldByName(QStringLiteral("Name"));
    name.setValue(QStringLiteral("Vauxhall Astra"));
    EXPECT_EQ(name.asString(), QStringLiteral("Vauxh")) << "text is cut to the field's size";
    name.setValue(QStringLiteral("Caf\u00e9\U0001F697x")); // the car sign takes two UTF-16 units
    EXPECT_EQ(name.asString(), QStringLiteral("Caf\u00e9")) << "a character is never cut in two";
    auto& wc = ds->fieldByName(QStringLiteral("WC"));
    wc.setValue(QDate(2006, 3, 6));
    EXPECT_EQ(wc.asDateTime(), QDateTime(QDate(2006, 3, 6), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(wc.asDouble(), 38782.0);
}

TEST(Field, ReadOnlyAndBrowseStateRefuseWrites) {
    auto ds = oneRow(QStringLiteral("x"));
    EXPECT_EQ(errorOf([&] { ds->fieldByName(QStringLiteral("Hours")).setValue(1.0); }),
              "Dataset 'Memory' is not in edit or insert mode; cannot set field 'Hours'");
    ds->fieldByName(QStringLiteral("Hours")).setReadOnly(true);
    ds->edit();
    EXPECT_EQ(errorOf([&] { ds->fieldByName(QStringLiteral("Hours")).setValue(1.0); }),
              "Field 'Hours' cannot be modified");
}
