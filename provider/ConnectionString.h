#pragma once
// A workbook connection string: key=value pairs separated by ";", a value optionally quoted
// (dataset/ConnectionStringSyntax.h).

#include <QString>
#include <optional>

namespace provider {

struct ConnectionString {
    QString provider;           // must name the workbook provider
    QString dataSource;         // the workbook file as given
    QString extendedProperties; // e.g. Excel 8.0;HDR=Yes;
    // The header option: true for HDR=Yes, false for HDR=No; absent means the first row holds the names.
    std::optional<bool> headerRow;
    // Opens an encrypted workbook; empty for none (Excel's default password is tried then).
    QString password;

    bool firstRowHasNames() const { return headerRow.value_or(true); }

    // Throws std::invalid_argument naming the key at fault, or the value where it cannot be a secret.
    static ConnectionString parse(const QString& text);
};

// A file name as the value of Data Source: as it is, or quoted when it holds a ";" or a quote (which would
// end the value early or add keys of their own) or starts with a space.
QString dataSourceValue(const QString& file);

// The provider name the connection accepts, as the connection strings spell it.
inline constexpr char16_t kProviderName[] = u"Microsoft.Jet.OLEDB.4.0";

} // namespace provider
