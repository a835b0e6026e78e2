#pragma once

#include <QString>

class QFileDialog;
class QLabel;

namespace auren {

// An open panel's instruction shown in full inside it, under its buttons,
// beside a short window title: a title bar cuts a long title short, and a
// panel's title was once its only instruction. The panel becomes the
// toolkit's own dialog, whose layout takes the line. Main thread only.
namespace FileDialogInstruction {

inline constexpr const char* objectName = "instruction";

// Titles `dialog` `title` and adds `instruction` as a wrapping line; the
// line, or null when the dialog has no grid to hold it.
QLabel* show(QFileDialog& dialog, const QString& title, const QString& instruction);

}  // namespace FileDialogInstruction

}  // namespace auren
