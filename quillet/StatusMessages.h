#pragma once
// The words of the status bar's message panel: a message as Quillet says it, and its shorter form there.

#include <QString>
#include <exception>

namespace quillet {

// The exception's message, with the way back that this window offers where a layer below could only say
// what to do in general (a workbook changed since it was read is read again by Refresh, once the row being
// edited, if there is one, is cancelled).
QString messageOf(const std::exception& error, bool rowBeingEdited);

// The message with every file named by a quoted full path named by its file name alone: the panel is narrow,
// and the cause should show in it. The whole message goes into the panel's tooltip.
QString namingFilesByName(const QString& message);

} // namespace quillet
