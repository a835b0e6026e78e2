/*
 * Lets the user correct a phrase of a live transcript or name its speaker, and saves each edit as
 * a new hint in the session. Both edits find the phrase at the selection, copy it, open a
 * window-modal dialog and return; the work continues in the dialog's accepted handler. Both then
 * go through save(), which refuses once the meeting is no longer capturing. A correction is
 * afterwards also offered for learning, and trouble there changes the status text but leaves the
 * saved hint in place.
 */
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingEdits.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "AurenAppModel/MainWindow/MeetingContent/LiveSpeakerNames.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveTranscriptView.hpp"
#include "AurenApp/MainWindow/MeetingContent/PreselectingTextField.hpp"
#include "AurenAppModel/Meetings/SpeakerNameChoices.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintStore.hpp"
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"

namespace auren {

namespace {

// A small window-modal dialog: its message in bold, the informative text,
// the field and the confirming button before "Cancel".
// The dialog's text: its short window title (a title bar of the dialog's
// width holds it whole), its question in full, what it does, its button.
struct LiveEditTexts {
    const char* windowTitle;
    const char* question;
    const char* informative;
    const char* confirm;
};

// Returns the dialog unopened, so the caller can connect to it first. The field arrives without a
// parent and belongs to the dialog from here on, and the dialog deletes itself when closed.
QDialog* liveEditDialog(QWidget* parent, const LiveEditTexts& texts, QWidget* field) {
    auto* dialog = new QDialog(parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString::fromUtf8(texts.windowTitle));
    auto* layout = new QVBoxLayout(dialog);
    auto* message = new QLabel(QString::fromUtf8(texts.question), dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    auto* text = new QLabel(QString::fromUtf8(texts.informative), dialog);
    text->setWordWrap(true);
    text->setMaximumWidth(420);
    layout->addWidget(message);
    layout->addWidget(text);
    field->setParent(dialog);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* save = buttons->addButton(QString::fromUtf8(texts.confirm), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // Return confirms the edit from the field.
    save->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}

}  // namespace

LiveMeetingEdits::LiveMeetingEdits(Host host) : host_(std::move(host)) {}

// The dialog's handler captures this object, while the dialog itself has the host's window as its
// parent. It is deleted here so that it cannot be accepted after this object is gone.
LiveMeetingEdits::~LiveMeetingEdits() {
    delete dialog_.data();
    delete alert_.data();
}

QDialog* LiveMeetingEdits::dialog() const { return dialog_; }

QMessageBox* LiveMeetingEdits::alert() const { return alert_; }

const LiveEditTarget* LiveMeetingEdits::target() const {
    return LiveEditTarget::only(host_.transcript->selection(), host_.transcript->targets());
}

// Gives the part of the phrase to preselect, counted from the phrase's start. For a phrase at 100
// with length 20, a selection at 108 of length 4 gives {8, 4}, and one at 95 of length 10 is
// clipped to {0, 5}. If nothing overlaps, as with a caret between words, the whole phrase is
// selected.
LiveTextRange LiveMeetingEdits::selectedWords(const LiveEditTarget& target) const {
    LiveTextRange selection = host_.transcript->selection();
    if (selection.empty()) {
        // This is a separate cursor on the same document, so looking up the word does not move the
        // visible caret.
        QTextCursor word(host_.transcript->textView()->document());
        word.setPosition(selection.location);
        word.select(QTextCursor::WordUnderCursor);
        selection = LiveTextRange{word.selectionStart(), word.selectionEnd() - word.selectionStart()};
    }
    const int start = std::max(selection.location, target.range.location);
    const int end = std::min(selection.end(), target.range.end());
    if (end <= start) return LiveTextRange{0, target.range.length};
    return LiveTextRange{start - target.range.location, end - start};
}

// Names given in this meeting's hints come first, then those on its paragraphs, and the host's
// people are passed separately. Repeats are not removed here.
std::vector<std::string> LiveMeetingEdits::speakerChoices() const {
    std::vector<std::string> meeting = LiveSpeakerNames::given(host_.hints ? host_.hints() : std::vector<LiveHint>{});
    for (const LiveParagraph& paragraph : host_.transcript->paragraphs()) {
        if (paragraph.speakerName) meeting.push_back(*paragraph.speakerName);
    }
    return SpeakerNameChoices::choices(meeting, host_.people ? host_.people() : std::vector<std::string>{});
}

void LiveMeetingEdits::correctText() {
    const LiveEditTarget* found = target();
    if (found == nullptr) {
        host_.transcript->setEditStatus(noPhraseText);
        return;
    }
    // A copy, because open() returns at once and the transcript can change while the dialog is up.
    // The handler must act on the phrase that was chosen.
    const LiveEditTarget phrase = *found;
    auto* field = new PreselectingTextField(QString::fromStdString(phrase.hint.heard));
    field->initialSelection = selectedWords(phrase);
    field->setFixedSize(360, 24);
    QDialog* dialog = liveEditDialog(host_.window, {correctWindowTitle, correctTitle, correctInformative, "Save Correction"}, field);
    // The field is a child of the dialog, so it still exists when accepted is emitted.
    QObject::connect(dialog, &QDialog::accepted, dialog, [this, phrase, field] { confirmCorrection(phrase, field->text()); });
    dialog_ = dialog;
    dialog->open();
    field->setFocus(Qt::OtherFocusReason);
}

void LiveMeetingEdits::nameSpeaker() {
    const LiveEditTarget* found = target();
    if (found == nullptr) {
        host_.transcript->setEditStatus(noPhraseText);
        return;
    }
    const LiveEditTarget phrase = *found;
    const std::vector<std::string> choices = speakerChoices();
    auto* box = new QComboBox;
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& choice : choices) box->addItem(QString::fromStdString(choice));
    box->setMaxVisibleItems(10);
    // Set after the items, because an empty combo box makes its first added item current. Without
    // this line a phrase with no speaker would come up with the first choice filled in and the
    // placeholder hidden.
    box->setCurrentText(QString::fromStdString(phrase.speakerName.value_or(std::string())));
    box->lineEdit()->setPlaceholderText(choices.empty() ? QStringLiteral("Speaker name")
                                                        : QStringLiteral("Choose or type a name"));
    // An editable combo box completes inline by default, which could turn a new short name into a
    // longer known one. The popup only offers matches.
    if (QCompleter* completer = box->completer()) {
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setCompletionMode(QCompleter::PopupCompletion);
    }
    box->setFixedSize(280, 26);
    QDialog* dialog = liveEditDialog(host_.window, {nameWindowTitle, nameTitle, nameInformative, "Save Name"}, box);
    QObject::connect(dialog, &QDialog::accepted, dialog, [this, phrase, box] { confirmName(phrase, box->currentText()); });
    dialog_ = dialog;
    dialog->open();
    box->setFocus(Qt::OtherFocusReason);
}

// Empty or unchanged text closes the dialog without saving. For a phrase heard as "sink", " sync "
// is saved as "sync" and "sink " does nothing.
void LiveMeetingEdits::confirmCorrection(const LiveEditTarget& target, const QString& typed) {
    const std::string meant = typed.trimmed().toStdString();
    if (meant.empty() || meant == target.hint.heard) return;
    LiveHint hint = target.hint;
    hint.id = newUUIDString();
    hint.at = host_.env.get().wallNow();
    hint.action = LiveHint::Action::replaceText(meant);
    // The new hint starts as a copy of the phrase's own, so the learning details of that earlier
    // hint are cleared rather than claimed for this one.
    hint.learned.reset();
    hint.owned.reset();
    hint.displaced.reset();
    const std::optional<std::vector<LiveHint>> all = save(hint, textSaved);
    // save() has already told the user why it failed.
    if (!all) return;
    learnFrom(target, hint, *all);
}

// Runs after the correction is stored, so problems are only collected as notes. The phrase may
// have been corrected before, which is why the originally heard text is looked up in the full list
// of hints.
void LiveMeetingEdits::learnFrom(const LiveEditTarget& target, const LiveHint& stored,
                                 const std::vector<LiveHint>& all) {
    const std::string heard = LiveHints::originalHeard(target.hint, all);
    const LiveHints::CorrectionLearningState state = LiveHints::correctionLearningState(target.hint, all);
    const LiveTextLearning learning =
        host_.learn ? host_.learn(state, heard, stored.action.text()) : LiveTextLearning{};
    std::vector<std::string> notes;
    if (learning.problem) notes.push_back("could not learn it: " + *learning.problem);
    // Learned rules are recorded under the stored hint's id, and only when all three parts are
    // present.
    if (learning.learned && learning.owned && learning.displaced) {
        try {
            LiveHintStore::recordLearning(*learning.learned, *learning.owned, *learning.displaced, stored.id,
                                          host_.session, host_.env);
            if (host_.refresh) host_.refresh();
        } catch (const std::exception&) {
            notes.push_back("could not record its correction rules: " + errorDescription(std::current_exception()));
            // Rules that could not be recorded with the hint are taken back, and a failed rollback
            // gets its own note.
            if (learning.rollback && !learning.rollback()) {
                notes.emplace_back("could not roll back its learned correction rules");
            }
        }
    }
    // With no notes, the success text set by save() stays. Otherwise it is replaced by one line
    // with the notes joined by semicolons.
    if (notes.empty()) return;
    std::string status = "Timed correction saved; ";
    for (std::size_t index = 0; index < notes.size(); ++index) status += (index > 0 ? "; " : "") + notes[index];
    host_.transcript->setEditStatus(status);
}

// A text that cleanName() rejects ends the edit silently. Unlike a correction, a name equal to the
// present one is still saved.
void LiveMeetingEdits::confirmName(const LiveEditTarget& target, const QString& typed) {
    const std::optional<std::string> name = cleanName(typed.toStdString());
    if (!name) return;
    LiveHint hint = target.hint;
    hint.id = newUUIDString();
    hint.at = host_.env.get().wallNow();
    hint.action = LiveHint::Action::nameSpeaker(*name);
    hint.learned.reset();
    hint.owned.reset();
    hint.displaced.reset();
    save(hint, nameSaved);
}

std::optional<std::vector<LiveHint>> LiveMeetingEdits::save(const LiveHint& hint, const std::string& success) {
    // Checked when the edit is confirmed, not when the dialog opens, since recording can end in
    // between. Without a phase closure the edit is refused too.
    if (!host_.phase || !capturing(host_.phase())) {
        host_.transcript->setEditStatus(notRecordingText);
        return std::nullopt;
    }
    LiveHintFile file;
    try {
        file = LiveHintStore::append(hint, host_.session, host_.env);
    } catch (const std::exception&) {
        auto* alert = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(saveFailedTitle),
                                      QString::fromUtf8(saveFailedTitle), QMessageBox::Ok, host_.window);
        // errorDescription() reads the exception being handled, so this has to stay inside the
        // catch block.
        alert->setInformativeText(QString::fromStdString(errorDescription(std::current_exception())));
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert_ = alert;
        alert->open();
        return std::nullopt;
    }
    host_.transcript->setEditStatus(success);
    if (host_.refresh) host_.refresh();
    // The returned list spares learnFrom() another read of the file.
    return file.hints;
}

}  // namespace auren
