#include "AurenApp/Review/Window/ExportFormatChooser.hpp"

#include <QFileDialog>
#include <QLineEdit>

namespace auren {

ExportFormatChooser::ExportFormatChooser(QFileDialog* panel) : QObject(panel), panel_(panel) {
    QObject::connect(panel, &QFileDialog::filterSelected, this, [this](const QString& filter) { changed(filter); });
}

const ExportFormatChooser::Choice& ExportFormatChooser::choice(const QString& filter) {
    for (const Choice& each : choices) {
        if (filter == QString::fromUtf8(each.filter)) return each;
    }
    return choices[0];
}

QString ExportFormatChooser::withExtension(const QString& name, const QString& extension) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    const QString stem = dot > 0 ? name.left(dot) : name;
    return stem + u'.' + extension;
}

void ExportFormatChooser::changed(const QString& filter) {
    if (panel_.isNull()) return;
    const Choice& picked = choice(filter);
    // The non-native panel's name field: its text is what the user typed.
    auto* field = panel_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (field == nullptr) return;
    field->setText(withExtension(field->text(), QString::fromUtf8(picked.extension)));
}

}  // namespace auren
