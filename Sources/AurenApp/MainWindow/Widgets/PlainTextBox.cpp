#include "AurenApp/MainWindow/Widgets/PlainTextBox.hpp"

#include <QLabel>
#include <QString>

namespace auren {

void PlainTextBox::fill(QMessageBox& box, QMessageBox::Icon icon, const std::string& message,
                        const std::string& informative) {
    box.setIcon(icon);
    box.setWindowTitle(QStringLiteral("Murmel"));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(message));
    box.setInformativeText(QString::fromStdString(informative));
    for (QLabel* label : box.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

}  // namespace auren
