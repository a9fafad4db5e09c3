#pragma once
// A workbook connection string: key=value pairs separated by ";", a value optionally in double quotes.

#include <QString>
#include <optional>

namespace provider {

struct ConnectionString {
    QString provider;           // must name the workbook provider
    QString dataSource;         // the workbook file as given
    QString extendedProperties; // e.g. Excel 8.0;HDR=Yes;
    // The header option: true for HDR=Yes, false for HDR=No; absent means the first row holds the names.
    std::optional<bool> headerRow;

    bool firstRowHasNames() const { return headerRow.value_or(true); }

    // Throws std::invalid_argument naming the key or value at fault.
    static ConnectionString parse(const QString& text);
};

// A file name as the value of Data Source: as it is, or in double quotes when it holds a ";" (which would
// end the value early) or starts with a quote or a space.
QString dataSourceValue(const QString& file);

// The provider name the connection accepts, as the connection strings spell it.
inline constexpr char16_t kProviderName[] = u"Microsoft.Jet.OLEDB.4.0";

} // namespace provider
