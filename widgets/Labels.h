#pragma once
// Labels placed by hand size themselves to their caption, as designed labels do: a handler that rewrites one
// goes through setCaption, so the new text shows whole rather than cut to the width of the first.

#include <QString>

class QLabel;

namespace widgets {

void setCaption(QLabel* label, const QString& text);

} // namespace widgets
