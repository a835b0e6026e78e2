/*
 * Adds an instruction line to a file dialog by extending the dialog's own grid layout.
 */
#include "AurenApp/MainWindow/Widgets/FileDialogInstruction.hpp"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

namespace auren::FileDialogInstruction {

QLabel* show(QFileDialog& dialog, const QString& title, const QString& instruction) {
    // This must come before layout() is asked for, since a native dialog has no Qt grid to extend.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(title);
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (grid == nullptr) return nullptr;
    auto* line = new QLabel(instruction, &dialog);
    line->setObjectName(QString::fromUtf8(objectName));
    line->setWordWrap(true);
    // Rows count from 0, so rowCount() is the first free one: a grid of 4 rows gets the line in
    // row 4, across all columns.
    grid->addWidget(line, grid->rowCount(), 0, 1, grid->columnCount());
    return line;
}

}  // namespace auren::FileDialogInstruction
