/*
 * Changes a label's text, then resizes the label to fit.
 */
#include "widgets/Labels.h"

#include <QLabel>

namespace widgets {

void setCaption(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

} // namespace widgets
