/*
 * Asks in an application-modal message box whether updates may be looked for automatically,
 * writing the given host into the explanation, and turns the clicked button into a bool.
 */
#include "AurenApp/Updates/UpdateConsentAlert.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace auren::UpdateConsentAlert {

namespace {

QString consentText(std::string_view text) {
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::string informativeText(std::string_view host) {
    return "Murmel can look for a new version about once a day. Each check downloads one small file from " +
           std::string(host) +
           " and sends only the app's name and version. An update downloads only when you choose to install it. "
           "You can change this in Settings \u203a General, and Check for Updates\u2026 in the Murmel menu works "
           "either way.";
}

bool ask(std::string_view host) {
    QMessageBox alert;
    alert.setWindowTitle(QStringLiteral("Murmel"));
    alert.setIcon(QMessageBox::Question);
    alert.setText(consentText(message));
    alert.setInformativeText(QString::fromStdString(informativeText(host)));
    QPushButton* const check = alert.addButton(consentText(checkTitle), QMessageBox::AcceptRole);
    alert.addButton(consentText(dontCheckTitle), QMessageBox::RejectRole);
    alert.setDefaultButton(check);
    alert.setWindowModality(Qt::ApplicationModal);
    // Shown, raised and activated before exec, which blocks until the alert is answered.
    alert.show();
    alert.raise();
    alert.activateWindow();
    alert.exec();
    // Anything but the accepting button counts as no, so consent is never assumed from a dismissed
    // alert.
    return alert.clickedButton() == check;
}

}  // namespace auren::UpdateConsentAlert
