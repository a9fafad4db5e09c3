#pragma once
// Putting a control where the window's design puts it.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <type_traits>

namespace brannock {

// Names the control and sets its place: left, top, width, height in pixels on its page. A label sizes
// itself to its caption in whatever font the desktop has (width and height are then ignored unless the
// label is right-aligned, when it keeps its right edge). A check box whose caption is wider than its
// stored width grows leftwards when its caption stands left of the box, so that the box keeps its place. A
// push button whose caption does not fit its stored width grows rightwards, so that the caption shows whole.
template <typename W>
W* place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    if constexpr (std::is_base_of_v<QLabel, W>) {
        const int right = left + width;
        const bool rightAligned = widget->alignment() & Qt::AlignRight;
        widget->adjustSize();
        if (rightAligned && width > 0)
            widget->move(right - widget->width(), top);
    } else if constexpr (std::is_base_of_v<QPushButton, W>) {
        if (widget->sizeHint().width() > width)
            widget->resize(widget->sizeHint().width(), height);
    } else if constexpr (std::is_base_of_v<QCheckBox, W>) {
        const int wanted = widget->sizeHint().width();
        if (wanted > width) {
            const bool captionLeft = widget->layoutDirection() == Qt::RightToLeft;
            widget->setGeometry(captionLeft ? left + width - wanted : left, top, wanted, height);
        }
    }
    return widget;
}

} // namespace brannock
