#pragma once
// An open workbook (a spreadsheet document of the office) and its sheets.

#include "calc/Worksheet.h"

namespace calc {

class Sheets {
public:
    explicit Sheets(std::shared_ptr<detail::Document> document)
        : document_(std::move(document)) {}
    int32_t Count() const;
    // Sheets.Item(Index), 1-based.
    Worksheet Item(int32_t index) const;

private:
    std::shared_ptr<detail::Document> document_;
};

class Workbook {
public:
    explicit Workbook(std::shared_ptr<detail::Document> document)
        : document_(std::move(document)) {}

    // The workbook's worksheets collection; no call to the office.
    calc::Sheets Sheets() const { return calc::Sheets(document_); }
    // Whether both refer to the same document of the same office.
    bool isSameAs(const Workbook& other) const;

    const std::shared_ptr<detail::Document>& document() const { return document_; }

private:
    std::shared_ptr<detail::Document> document_;
};

} // namespace calc
