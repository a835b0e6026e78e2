#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "AurenSpeakers/Export/ExportFormat.hpp"

class QFileDialog;

namespace auren {

// The save panel's format choice: the panel's name filters, in order, each
// mapped to an export format and an extension, and the rewrite of the typed
// name's extension when the user picks another filter.
class ExportFormatChooser : public QObject {
public:
    struct Choice {
        const char* filter;  // the panel's name filter, with its pattern
        ExportFormat format;
        const char* extension;
    };
    static constexpr Choice choices[] = {{"Markdown (.md) (*.md)", ExportFormat::md, "md"},
                                         {"Plain text (.txt) (*.txt)", ExportFormat::txt, "txt"},
                                         {"JSON (.json) (*.json)", ExportFormat::json, "json"}};

    // Follows the panel's filter choice; owned by the panel.
    explicit ExportFormatChooser(QFileDialog* panel);

    // The choice of a name filter; an unknown one is Markdown's.
    static const Choice& choice(const QString& filter);
    // `name` with only its last dot-separated part replaced by `extension`
    // (added when the name has none).
    static QString withExtension(const QString& name, const QString& extension);

    // The user picked `filter`: the panel shows only its files and the typed
    // name takes its extension. Nothing once the panel is gone.
    void changed(const QString& filter);

private:
    QPointer<QFileDialog> panel_;
};

}  // namespace auren
