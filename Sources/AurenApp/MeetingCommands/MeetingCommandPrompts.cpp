#include "AurenApp/MeetingCommands/MeetingCommandPrompts.hpp"

#include <exception>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "AurenAppModel/Meetings/MeetingAudioPreferences.hpp"
#include "AurenApp/MainWindow/Widgets/PlainTextBox.hpp"

namespace auren {

namespace {

constexpr const char* promptObjectName = "meetingCommandPrompt";

// An application-modal box of the app with `message` and `informative`,
// both shown as plain text: a meeting's name or a line the tool printed is
// never read as markup or a link.
QMessageBox* commandBox(const std::string& message, const std::string& informative, QMessageBox::Icon icon) {
    auto* box = new QMessageBox();
    box->setObjectName(QString::fromUtf8(promptObjectName));
    PlainTextBox::fill(*box, icon, message, informative);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

// Raises the box in front of the app's windows once it shows.
void raiseCommandBox(QMessageBox& box) {
    box.show();
    box.raise();
    box.activateWindow();
}

// Runs a question with `button` first and "Cancel" second and an optional
// check box; true for `button`. The box's state goes to `ticked`.
bool askCommandQuestion(QMessageBox& box, const std::string& button, const char* checkTitle, bool* ticked) {
    QPushButton* const confirming = box.addButton(QString::fromStdString(button), QMessageBox::AcceptRole);
    QPushButton* const cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(confirming);
    box.setEscapeButton(cancel);
    if (checkTitle != nullptr) box.setCheckBox(new QCheckBox(QString::fromUtf8(checkTitle)));
    raiseCommandBox(box);
    box.exec();
    if (ticked != nullptr && box.checkBox() != nullptr) *ticked = box.checkBox()->isChecked();
    return box.clickedButton() == confirming;
}

}  // namespace

MeetingCommandPrompts MeetingCommandPrompts::live() {
    MeetingCommandPrompts prompts;
    prompts.confirm = [](const std::string& title, const std::string& text, const std::string& button) {
        QMessageBox* const box = commandBox(title, text, QMessageBox::Question);
        const bool confirmed = askCommandQuestion(*box, button, nullptr, nullptr);
        box->deleteLater();
        return confirmed;
    };
    prompts.confirmDeleteMeeting = [](const std::string& title) -> std::optional<bool> {
        QMessageBox* const box = commandBox(
            "Move \u201C" + title + "\u201D to the Trash?",
            "The meeting folder goes to the Trash, where you can restore it. Voice samples learned from this meeting "
            "stay until you forget them in People, unless you check the box.",
            QMessageBox::Warning);
        bool forget = false;
        const bool confirmed = askCommandQuestion(*box, "Move to Trash", forgetSamplesTitle, &forget);
        box->deleteLater();
        if (!confirmed) return std::nullopt;
        return forget;
    };
    prompts.confirmDeleteAudio = [](const std::string& title, const MeetingAudioPreferences& preferences) {
        if (!preferences.confirmsDeletion()) return true;
        QMessageBox* const box =
            commandBox("Delete the audio of \u201C" + title + "\u201D?",
                       "The audio is deleted for good. The transcript, speaker labels, and transcript files stay.",
                       QMessageBox::Warning);
        bool dontAsk = false;
        const bool confirmed = askCommandQuestion(*box, "Delete Audio", dontAskAgainTitle, &dontAsk);
        box->deleteLater();
        if (confirmed && dontAsk) {
            try {
                preferences.setConfirmsDeletion(false);
            } catch (const std::exception&) {
                // The audio still goes; the next deletion asks again.
            }
        }
        return confirmed;
    };
    prompts.alert = [](const std::string& message, const std::string& informative) {
        QMessageBox* const box = commandBox(message, informative, QMessageBox::Information);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        raiseCommandBox(*box);
    };
    return prompts;
}

}  // namespace auren
