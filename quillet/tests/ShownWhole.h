#pragma once
// What the user sees of a label: its whole text, not the width of an earlier one.

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace quillettest {

inline void expectLabelsShownWhole(const QWidget* page) {
    for (const QLabel* label : page->findChildren<QLabel*>()) {
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        EXPECT_GE(label->contentsRect().width(), needed)
            << label->objectName().toStdString() << " cuts \"" << label->text().toStdString() << '"';
    }
}

} // namespace quillettest
