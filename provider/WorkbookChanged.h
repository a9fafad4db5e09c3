#pragma once
// The refusal of a change to a workbook that another program changed since it was read: the rows a change
// names may no longer be where they were read, so nothing is written. Each program says how to read it again.

#include "provider/ProviderError.h"

#include <QFileInfo>

namespace provider {

class WorkbookChanged : public ProviderError {
public:
    explicit WorkbookChanged(const QString& path)
        : ProviderError(causeFor(path) + QStringLiteral(" Read it again, then redo the change."))
        , path_(path) {}
    const QString& path() const { return path_; }
    // The refusal without the advice, for a program to add its own way of reading the workbook again.
    QString cause() const { return causeFor(path_); }

private:
    static QString causeFor(const QString& path) {
        return QStringLiteral("The workbook \u201C%1\u201D changed since it was read; nothing was written to it.")
            .arg(QFileInfo(path).fileName());
    }
    QString path_;
};

} // namespace provider
