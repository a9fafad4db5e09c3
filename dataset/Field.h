#pragma once
// One column of a dataset: its declaration and typed access to the value of the active record.

#include "dataset/Bcd.h"
#include "dataset/FieldType.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace dataset {

class Dataset;

// What a field is, independent of any record.
struct FieldDef {
    QString name;
    FieldType type = FieldType::ftUnknown;
    int size = 0;      // maximum characters of a text field; 0 = unlimited
    int precision = 0; // digits of a fixed-point field
    int scale = 0;     // decimals of a fixed-point field
    bool readOnly = false;
    bool calculated = false; // exists only in the program, filled by the dataset's calculation handler
    bool currency = false;   // a number shown in the user's currency format

    friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

// Values are held as: QString (text types), int (16/32-bit integers, auto-increment), qlonglong
// (ftLargeint), double (ftFloat), Bcd (ftBCD, ftCurrency, ftFMTBcd), bool, QDateTime (ftDateTime,
// ftTimeStamp), QDate (ftDate), QTime (ftTime); null is an invalid QVariant. Text is read and written
// in the user's locale (QLocale()).
class Field {
public:
    Field(Dataset& owner, int index, FieldDef def);
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const FieldDef& def() const { return def_; }
    const QString& name() const { return def_.name; }
    FieldType type() const { return def_.type; }
    int size() const { return def_.size; }
    int precision() const { return def_.precision; }
    int scale() const { return def_.scale; }
    bool isReadOnly() const { return def_.readOnly; }
    void setReadOnly(bool readOnly) { def_.readOnly = readOnly; }
    bool isCalculated() const { return def_.calculated; }
    int index() const { return index_; }
    Dataset& dataset() const { return owner_; }

    QVariant value() const;
    bool isNull() const;
    // Null reads as 0 (as the zero date-time for dates) except in text fields, whose text must convert.
    double asDouble() const;
    QDateTime asDateTime() const;
    QString asString() const;
    int asInteger() const;
    Bcd asBcd() const;

    // Converts to the field's type and stores it in the record being edited or inserted. A text longer
    // than the field's size is cut to the size. Throws DatasetError naming the value and the field.
    void setValue(const QVariant& value);

    // The value converted to what this field holds, without storing it; throws as setValue does.
    QVariant convert(const QVariant& value) const;

    // Text of a value as asString() gives it.
    static QString textOf(const QVariant& value);
    // The text a grid shows for a value of this field: as textOf(), a currency field in the user's currency
    // format (currencyText).
    QString displayText(const QVariant& value) const;

private:
    QVariant storedValue() const;
    [[noreturn]] void conversionError(const QString& text, const QString& what) const;
    double textToDouble(const QString& text) const;
    QDateTime textToDateTime(const QString& text) const;

    Dataset& owner_;
    int index_;
    FieldDef def_;
};

// The zero date-time of the date arithmetic that numbers and dates share: midnight, 30 December 1899.
QDateTime zeroDateTime();

// An amount as the user's monetary settings write it (LC_MONETARY, through the C library's strfmon): symbol,
// separators and sign from that one source, even where the number settings or the language differ.
QString currencyText(double amount);

} // namespace dataset
