/*
 * Turns the review window's speaker actions into operations on its session. A menu item, key or
 * sheet reaches a method here, which checks what it needs and passes a function to the window's
 * perform; that function receives the session and starts the edit or relabelling. The two voice
 * settings are the exception: they are set on the review directly and followed by a toolbar
 * refresh. Handlers that can fire later hold the window weakly and look it up when they run.
 * Sheets are registered with the surface before they open, so that showsSheet can report them.
 */
#include "AurenApp/Review/Window/ReviewSpeakerCommands.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <variant>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/Window/NewSpeakerSheet.hpp"
#include "AurenApp/Review/Window/ReviewBars.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenApp/Review/Window/ReviewWindowShared.hpp"

namespace auren {

// Runs `command` on the window of `weak` while it lives.
template <class Command>
static auto speakerCommand(std::weak_ptr<ReviewWindow> weak, Command command) {
    // The handler accepts and ignores whatever arguments the signal carries, such as the checked
    // flag of triggered, so one wrapper fits every signal used here. Once the window is gone it
    // does nothing.
    return [weak = std::move(weak), command = std::move(command)](auto&&...) {
        if (const auto self = weak.lock()) command(self->speakerCommands());
    };
}

void ReviewSpeakerCommands::makeSpeakersMenu(QMenu& menu) {
    ReviewWindow& w = window_;
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    menu.addAction(QStringLiteral("Speakers"));
    shared_.confirmAllItem = menu.addAction(QStringLiteral("Confirm All Suggestions"));
    QObject::connect(shared_.confirmAllItem, &QAction::triggered, &menu,
                     speakerCommand(weak, [](ReviewSpeakerCommands& commands) { commands.confirmAll(); }));
    shared_.findMoreItem = menu.addAction(QStringLiteral("Find More Speakers\u2026"));
    QObject::connect(shared_.findMoreItem, &QAction::triggered, &menu,
                     speakerCommand(weak, [](ReviewSpeakerCommands& commands) { commands.findMoreSpeakers(); }));
    shared_.microphoneItem = menu.addAction(QStringLiteral("Label Speakers on My Microphone\u2026"));
    QObject::connect(shared_.microphoneItem, &QAction::triggered, &menu,
                     speakerCommand(weak, [](ReviewSpeakerCommands& commands) { commands.labelMicrophoneSpeakers(); }));
    menu.addSeparator();
    shared_.autoMergeItem = menu.addAction(QStringLiteral("Merge Matching Voices Automatically"));
    // Qt flips the mark of a checkable action before it sends triggered. toggleAutoMerge does not
    // read that mark; it inverts the review's own state.
    shared_.autoMergeItem->setCheckable(true);
    shared_.autoMergeItem->setToolTip(QString::fromUtf8(ReviewBars::autoMergeHelp));
    menu.setToolTipsVisible(true);
    QObject::connect(shared_.autoMergeItem, &QAction::triggered, &menu,
                     speakerCommand(weak, [](ReviewSpeakerCommands& commands) { commands.toggleAutoMerge(); }));
    menu.addSeparator();
    shared_.undoItem = menu.addAction(QStringLiteral("Undo"));
    QObject::connect(shared_.undoItem, &QAction::triggered, &menu,
                     speakerCommand(weak, [](ReviewSpeakerCommands& commands) { commands.undo(); }));
}

void ReviewSpeakerCommands::wireLearnBox() {
    ReviewWindow& w = window_;
    if (!shared_.learnBox) return;
    // Connected to clicked, which a user's click sends and setChecked does not, so code that sets
    // the box to match the review does not come back through learnChanged.
    QObject::connect(shared_.learnBox, &QCheckBox::clicked, shared_.learnBox,
                     speakerCommand(w.weak_from_this(), [](ReviewSpeakerCommands& commands) { commands.learnChanged(); }));
}

void ReviewSpeakerCommands::beep() const {
    // A beep supplied by the services replaces the system's.
    if (window_.services().beep) {
        window_.services().beep();
    } else {
        QApplication::beep();
    }
}

// The number is matched against each speaker's ordinal, not its place in the list. With speakers
// numbered 1 and 3, digit 3 finds the second entry and digit 2 finds none and beeps. Without a
// projection no number matches.
void ReviewSpeakerCommands::assignSelection(std::int64_t ordinal) {
    ReviewWindow& w = window_;
    const std::vector<std::string> turns =
        shared_.turnList ? shared_.turnList->selectedTurnIDs() : std::vector<std::string>{};
    const std::optional<SpeakerProjection>& projection = w.review()->state().projection;
    std::optional<std::string> speakerID;
    if (projection) {
        const auto found = std::find_if(projection->speakers.begin(), projection->speakers.end(),
                                        [ordinal](const ProjectedSpeaker& speaker) { return speaker.ordinal == ordinal; });
        if (found != projection->speakers.end()) speakerID = found->id;
    }
    if (turns.empty() || !w.review()->editability().isEditable() || !speakerID) {
        beep();
        return;
    }
    // The turn IDs and the target are captured by value, so the operation does not depend on this
    // call's locals or on a later change of the selection.
    w.perform([turns, target = ReviewAssignTarget::speaker(*speakerID)](std::shared_ptr<ReviewSession> review) {
        return review->speakerEdits().assign(turns, target);
    });
}

// The selection is read when the choice is made. A choice that holds a target is applied directly;
// the other kind has no speaker yet, so the naming sheet comes first.
void ReviewSpeakerCommands::assignChosen(const AssignChoice& choice) {
    ReviewWindow& w = window_;
    if (!shared_.turnList) return;
    const std::vector<std::string> turns = shared_.turnList->selectedTurnIDs();
    if (turns.empty()) return;
    if (const auto* target = std::get_if<ReviewAssignTarget>(&choice.kind)) {
        w.perform([turns, target = *target](std::shared_ptr<ReviewSession> review) {
            return review->speakerEdits().assign(turns, target);
        });
    } else {
        newSpeaker(turns);
    }
}

void ReviewSpeakerCommands::newSpeaker(const std::vector<std::string>& turnIDs) {
    ReviewWindow& w = window_;
    if (turnIDs.empty()) return;
    // The sheet works on the turns passed in: its count and the later assignment both use this
    // list, even if the selection changes while it is open.
    auto* sheet = new NewSpeakerSheet(turnIDs.size(), w.surface().window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    // The sheet is the connection's context, so the handler goes away with it. Cancelling sends no
    // accepted signal and so changes nothing.
    QObject::connect(sheet, &QDialog::accepted, sheet, [weak, sheet, turnIDs] {
        const auto self = weak.lock();
        if (!self) return;
        // The name as typed: the session decides what an empty one means.
        const ReviewAssignTarget target = ReviewAssignTarget::newSpeaker(sheet->name());
        self->perform([turnIDs, target](std::shared_ptr<ReviewSession> review) {
            return review->speakerEdits().assign(turnIDs, target);
        });
    });
    w.surface().setSheet(sheet);
    sheet->open();
    sheet->nameField()->setFocus(Qt::OtherFocusReason);
}

void ReviewSpeakerCommands::confirmAll() {
    window_.perform([](std::shared_ptr<ReviewSession> review) { return review->speakerEdits().confirmAllSuggestions(); });
}

std::string ReviewSpeakerCommands::findMoreInformative(std::int64_t minimum) {
    // For a minimum of 4 the first sentence ends "asking for at least 4 speakers."
    return "Murmel labels the speakers of this meeting again, asking for at least " + std::to_string(minimum) +
           " speakers. This takes a minute or two. Names you gave carry over to the new speakers that share the "
           "most speech with them. Turn-level changes (moved or split turns, speakers you added) do not carry "
           "over, and Undo cannot go back past this.";
}

// `confirmed` is a plain function pointer, so the callers' lambdas cannot capture anything; they
// get the window as an argument and take from it what they need. open returns at once, and the
// answer arrives later through buttonClicked.
void ReviewSpeakerCommands::ask(const std::string& message, const std::string& informative,
                                const std::string& button, void (*confirmed)(ReviewWindow&)) {
    ReviewWindow& w = window_;
    auto* box = new QMessageBox(w.surface().window());
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Plain text keeps Qt from reading markup into the message, which its automatic format could
    // do.
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(message));
    box->setInformativeText(QString::fromStdString(informative));
    QPushButton* first = box->addButton(QString::fromStdString(button), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(first);
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    QObject::connect(box, &QMessageBox::buttonClicked, box, [weak, first, confirmed](QAbstractButton* clicked) {
        // The clicked button is compared by pointer with the one added first, so Cancel ends here
        // without a change.
        if (clicked != first) return;
        if (const auto self = weak.lock()) confirmed(*self);
    });
    w.surface().setSheet(box);
    box->open();
}

void ReviewSpeakerCommands::findMoreSpeakers() {
    ReviewWindow& w = window_;
    const std::optional<std::int64_t> minimum = w.review()->suggestions().findMoreSpeakersMinimum();
    // With no minimum there is nothing to ask for, and no sheet opens. The number only fills the
    // sheet's text; the session's findMoreSpeakers is called without it.
    if (!minimum) return;
    ask(findMoreMessage, findMoreInformative(*minimum), "Find More Speakers", [](ReviewWindow& window) {
        window.perform([](std::shared_ptr<ReviewSession> review) { return review->relabelling().findMoreSpeakers(); });
    });
}

void ReviewSpeakerCommands::labelMicrophoneSpeakers() {
    ask(microphoneMessage, microphoneInformative, "Label Speakers", [](ReviewWindow& window) {
        window.perform(
            [](std::shared_ptr<ReviewSession> review) { return review->relabelling().labelMicrophoneSpeakers(); });
    });
}

// Inverts the review's setting: off becomes on and on becomes off. The new value goes to the open
// review and to the stored defaults, then the toolbar is redrawn from the changed state.
void ReviewSpeakerCommands::toggleAutoMerge() {
    ReviewWindow& w = window_;
    const bool merge = !w.review()->state().autoMergeVoices;
    w.review()->setAutoMergeVoices(merge);
    w.services().defaults.set("reviewAutoMergeVoices", merge);
    w.refreshToolbar();
}

void ReviewSpeakerCommands::undo() {
    ReviewWindow& w = window_;
    // Read before dropJoins, which clears the marks this test looks for. The redraw happens only
    // if there were marks; the session's undo is requested either way.
    const bool joined = !shared_.paragraphBreaks.joins().empty();
    w.dropJoins();
    if (joined) w.refresh();
    w.perform([](std::shared_ptr<ReviewSession> review) { return review->undo(); });
}

void ReviewSpeakerCommands::labelAgain() {
    window_.perform([](std::shared_ptr<ReviewSession> review) { return review->relabelling().labelAgain(); });
}

void ReviewSpeakerCommands::rereadLabels() {
    // The labels reread, and the player reloaded when the audio changed.
    window_.reloadLabels();
}

// The map counts equal reasons and yields them in text order; the stable sort then orders by count
// and leaves ties as they were. Reasons b, a, c, b count as a 1, b 2, c 1 and give "2 × b", "1 ×
// a", "1 × c". No edits give no lines.
std::vector<std::string> ReviewSpeakerCommands::staleEditLines(const std::vector<StaleEdit>& edits) {
    std::map<std::string, std::int64_t> counts;
    for (const StaleEdit& edit : edits) ++counts[edit.reason];
    std::vector<std::pair<std::string, std::int64_t>> pairs(counts.begin(), counts.end());
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& left, const auto& right) { return left.second > right.second; });
    std::vector<std::string> lines;
    for (const auto& [reason, count] : pairs) lines.push_back(std::to_string(count) + " \u00D7 " + reason);
    return lines;
}

void ReviewSpeakerCommands::showStaleEdits() {
    ReviewWindow& w = window_;
    const std::optional<SpeakerProjection>& projection = w.review()->state().projection;
    const std::vector<std::string> lines =
        staleEditLines(projection ? projection->staleEdits : std::vector<StaleEdit>{});
    std::string text = std::string(staleInformative) + "\n\n";
    // A line break goes before each line but the first, so the text does not end in an empty line.
    // Without a projection the list is empty and the introduction stands alone.
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
    auto* box = new QMessageBox(w.surface().window());
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The reasons come from the saved edits, so they are shown as plain text and not as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromUtf8(staleMessage));
    box->setInformativeText(QString::fromStdString(text));
    box->setStandardButtons(QMessageBox::Ok);
    w.surface().setSheet(box);
    box->open();
}

void ReviewSpeakerCommands::learnChanged() {
    ReviewWindow& w = window_;
    if (!shared_.learnBox) return;
    // Here the box decides: its new state is copied to the review, unlike toggleAutoMerge, which
    // inverts the review's value.
    w.review()->setLearnVoices(shared_.learnBox->isChecked());
    w.refreshToolbar();
}

}  // namespace auren
