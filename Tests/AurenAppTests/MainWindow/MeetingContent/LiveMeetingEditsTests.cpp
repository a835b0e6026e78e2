/*
 * Drives the correction and speaker-name dialogs of a live meeting and checks what reaches the
 * hint store, the status line and the learner. EditsRig starts a recording with two phrases; a
 * test then places the caret, opens a dialog through correct or name, and presses its button
 * through confirm. The caret must be placed first, because the selection decides which phrase an
 * action is about. Results are read back from the stored hints rather than from the dialog.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/MeetingContent/LiveMeetingEdits.hpp"
#include "AurenApp/MainWindow/MeetingContent/PreselectingTextField.hpp"
#include "AurenAppTests/MainWindow/MeetingContent/LiveMeetingViewFixture.hpp"
#include "TitleBarFit.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintFile.hpp"

namespace auren {
namespace LiveMeetingEditsTests {

using apptests::LiveViewRig;
using testsupport::livePhrase;

// Finds where a phrase's text starts in the transcript, not counting its label, or gives -1 when
// no target has that key. A key such as "A#0-4" names segment A and its words 0 up to but not
// including 4, which are the four words of "we ship to day".
int phraseAt(const LiveViewRig& rig, const std::string& key) {
    for (const LiveEditTarget& target : rig.transcript().targets()) {
        if (target.key() == key) return target.range.location;
    }
    return -1;
}

// Reads the hints back through the store on each call, so a test sees what was really saved and
// not what the view remembers.
std::vector<LiveHint> stored(const LiveViewRig& rig) {
    return LiveHintStore::read(rig.session.session(), testsupport::testEnv()).hints;
}

// Matches the button's whole text, and gives null when the dialog has no such button.
QPushButton* button(QDialog& dialog, const char* title) {
    for (QPushButton* found : dialog.findChildren<QPushButton*>()) {
        if (found->text() == QString::fromUtf8(title)) return found;
    }
    return nullptr;
}

std::string status(const LiveViewRig& rig) { return rig.transcript().editStatus()->text().toStdString(); }

// A recording whose first phrase is "we ship to day" (segment A, mic).
class EditsRig : public LiveViewRig {
public:
    // Waits for the second phrase to be shown, so that a test can look up phrase positions as soon
    // as this returns true.
    bool start(const std::vector<std::string>& known = {}) {
        people = known;
        header(LiveMeetingPhase::recording);
        if (!showView()) return false;
        phrase(livePhrase("A", "mic", 1, "we ship to day"));
        phrase(livePhrase("B", "system", 30, "sounds good"));
        return tickUntil([&] { return shown().contains(QStringLiteral("sounds good")); });
    }
    // The phrase must already be shown, because its position is looked up afresh here. An empty
    // selection is set at the offset; the default of 2 lies just after "we" in the first phrase.
    void caretIn(const std::string& key, int offset = 2) {
        const int at = phraseAt(*this, key);
        selectRange(at + offset, at + offset);
    }
    // Opens the correction of the selected phrase and types `text` into it.
    PreselectingTextField* correct(const std::string& text) {
        // No dialog opens when the selection names no phrase, so null here can mean either a
        // refused action or a missing field.
        view().edits().correctText();
        QDialog* dialog = view().edits().dialog();
        if (dialog == nullptr) return nullptr;
        auto* field = dialog->findChild<PreselectingTextField*>();
        if (field != nullptr) field->setText(QString::fromStdString(text));
        return field;
    }
    QComboBox* name(const std::string& text) {
        view().edits().nameSpeaker();
        QDialog* dialog = view().edits().dialog();
        if (dialog == nullptr) return nullptr;
        auto* box = dialog->findChild<QComboBox*>();
        // This fills the editable text and need not match an item in the list, so new names can be
        // typed.
        if (box != nullptr) box->setCurrentText(QString::fromStdString(text));
        return box;
    }
    bool confirm(const char* title) {
        QDialog* dialog = view().edits().dialog();
        QPushButton* save = dialog ? button(*dialog, title) : nullptr;
        if (save == nullptr) return false;
        // The click runs its handlers before returning; settle then lets the view take up the
        // result. False means that the button was missing or the view did not settle.
        save->click();
        return settle();
    }
};

TEST(LiveMeetingEdits, TheCorrectionOpensWithThePhraseAndTheChosenWordsSelected) {
    struct Case {
        const char* what;
        // Offsets count characters in "we ship to day": 3 to 10 covers "ship to", and a caret at 4
        // stands inside "ship", which is widened to the whole word. From -4 to 2 the selection
        // begins in the label and is cut down to "we".
        int start;  // from the phrase's start; negative: in its label
        int end;
        std::string selected;
    };
    const std::vector<Case> cases{
        {"a caret in a word", 4, 4, "ship"},
        {"two words", 3, 10, "ship to"},
        {"a selection reaching out of the phrase", -4, 2, "we"},
    };
    EditsRig rig;
    ASSERT_TRUE(rig.start());
    for (const Case& c : cases) {
        const int at = phraseAt(rig, "A#0-4");
        rig.selectRange(at + c.start, at + c.end);
        PreselectingTextField* field = rig.correct("we ship to day");
        ASSERT_NE(field, nullptr) << c.what;
        EXPECT_EQ(field->text().toStdString(), "we ship to day") << c.what;
        // The words are selected when the field gains focus. Sending the event directly keeps the
        // check independent of whether the window system activates the dialog.
        QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(field, &focus);
        EXPECT_EQ(field->selectedText().toStdString(), c.selected) << c.what;
        rig.view().edits().dialog()->reject();
        // Deferred deletions normally wait for the event loop; running them here clears away the
        // rejected dialog before the next case opens its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Without one finalized phrase, neither action asks anything.
    const int label = phraseAt(rig, "A#0-4") - 3;
    // Both actions share one signature, so a member pointer runs each through the same steps.
    for (const auto& act : {&LiveMeetingEdits::correctText, &LiveMeetingEdits::nameSpeaker}) {
        rig.selectRange(label, label);
        // Cleared on each round, so that the message of the first action cannot pass for that of
        // the second.
        rig.transcript().setEditStatus("");
        (rig.view().edits().*act)();
        EXPECT_EQ(rig.view().edits().dialog(), nullptr);
        EXPECT_EQ(status(rig), LiveMeetingEdits::noPhraseText);
    }
}

// Each dialog's window title fits a title bar of the dialog's width, the
// window manager's buttons beside it (a long one was cut short there); the
// dialog states its question in full in its bold first line.
TEST(LiveMeetingEdits, EachDialogsTitleFitsItsTitleBarAndItsFirstLineAsksInFull) {
    struct Case {
        const char* what;
        std::function<void(EditsRig&)> open;
        const char* question;
    };
    const std::vector<Case> cases{
        {"correction", [](EditsRig& rig) { rig.correct("we ship today"); }, LiveMeetingEdits::correctTitle},
        {"speaker name", [](EditsRig& rig) { rig.name("Anna"); }, LiveMeetingEdits::nameTitle},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // A rig for each case keeps one dialog from affecting the other.
        EditsRig rig;
        ASSERT_TRUE(rig.start());
        rig.caretIn("A#0-4");
        item.open(rig);
        QDialog* dialog = rig.view().edits().dialog();
        ASSERT_NE(dialog, nullptr);
        // The width is measured only after the view has settled, as the title is judged against
        // the dialog's final size.
        ASSERT_TRUE(rig.settle());
        EXPECT_TRUE(apptests::titleFitsTitleBar(*dialog))
            << dialog->windowTitle().toStdString() << " in " << dialog->width() << " pixels";
        bool asked = false;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            // One and the same label must hold the full question and be bold; two labels that each
            // meet half of this do not count.
            asked = asked || (label->text() == QString::fromUtf8(item.question) && label->font().bold());
        }
        EXPECT_TRUE(asked);
        dialog->reject();
    }
}

TEST(LiveMeetingEdits, UnchangedOrBlankTextStoresNothing) {
    EditsRig rig;
    ASSERT_TRUE(rig.start());
    // The second text differs from the phrase only by outer whitespace and so counts as unchanged.
    // The last two are blank once trimmed. In all four cases the dialog is confirmed, not
    // cancelled, and still leaves no hint, status or lesson.
    for (const std::string typed : {"we ship to day", "  we ship to day \n", " \t ", ""}) {
        rig.caretIn("A#0-4");
        ASSERT_NE(rig.correct(typed), nullptr);
        ASSERT_TRUE(rig.confirm("Save Correction"));
        EXPECT_TRUE(stored(rig).empty()) << typed;
        EXPECT_EQ(status(rig), "") << typed;
        EXPECT_TRUE(rig.learned.empty());
    }
}

TEST(LiveMeetingEdits, ACorrectionIsStoredOnceAndASecondIsLearnedFromWhatWasFirstHeard) {
    EditsRig rig;
    ASSERT_TRUE(rig.start());
    // Sets the learner's answer in advance; the stored hint must carry the same list.
    rig.learning.learned = std::vector<Correction>{Correction{"to day", "today"}};
    rig.learning.owned = rig.learning.learned;
    rig.caretIn("A#0-4");
    ASSERT_NE(rig.correct("  we ship today "), nullptr);
    ASSERT_TRUE(rig.confirm("Save Correction"));
    std::vector<LiveHint> hints = stored(rig);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].heard, "we ship to day");
    EXPECT_EQ(hints[0].action, LiveHint::Action::replaceText("we ship today"));
    EXPECT_EQ(hints[0].segmentID, "A");
    EXPECT_EQ(hints[0].track, "mic");
    // The end is exclusive: the phrase as heard has words 0 to 3, even though the corrected text
    // has only three words.
    EXPECT_EQ(hints[0].endWord, 4);
    EXPECT_FALSE(hints[0].id.empty());
    EXPECT_EQ(hints[0].learned, rig.learning.learned) << "what it taught is recorded on it";
    EXPECT_EQ(status(rig), LiveMeetingEdits::textSaved);
    // The second correction starts from the shown text, so the first one must be on screen before
    // the dialog opens again.
    ASSERT_TRUE(rig.tickUntil([&] { return rig.shown().contains(QStringLiteral("we ship today")); }));

    rig.caretIn("A#0-4");
    ASSERT_NE(rig.correct("we shipped today"), nullptr);
    ASSERT_TRUE(rig.confirm("Save Correction"));
    hints = stored(rig);
    ASSERT_EQ(hints.size(), 2u);
    // The hint and the learner get different origins: the second hint records "we ship today",
    // which was on screen, while the learner is again given "we ship to day", the words first
    // heard.
    EXPECT_EQ(hints[1].heard, "we ship today") << "the phrase as it was shown";
    EXPECT_NE(hints[1].id, hints[0].id);
    EXPECT_EQ(rig.learned, (std::vector<std::pair<std::string, std::string>>{
                               {"we ship to day", "we ship today"}, {"we ship to day", "we shipped today"}}));
}

TEST(LiveMeetingEdits, TheStatusSaysWhatLearningCouldNotDo) {
    struct Case {
        const char* what;
        LiveTextLearning learning;
        std::string status;
    };
    const std::vector<Case> cases{
        {"nothing to learn",
         LiveTextLearning{.learned = std::vector<Correction>{}, .owned = std::vector<Correction>{},
                          .displaced = std::vector<Correction>{}},
         "Text correction saved"},
        {"no learner", LiveTextLearning{}, "Text correction saved"},
        {"the corrections list unavailable", LiveTextLearning{.problem = std::string("the corrections list is unavailable")},
         "Timed correction saved; could not learn it: the corrections list is unavailable"},
    };
    EditsRig rig;
    ASSERT_TRUE(rig.start());
    // Numbers the texts "sounds great 1", "sounds great 2" and so on. Each therefore differs from
    // what is shown, as an unchanged text would store nothing, and the counter doubles as the
    // number of hints expected.
    int corrections = 0;
    for (const Case& c : cases) {
        rig.learning = c.learning;
        rig.caretIn("B#0-2");
        ASSERT_NE(rig.correct("sounds great " + std::to_string(++corrections)), nullptr);
        ASSERT_TRUE(rig.confirm("Save Correction"));
        EXPECT_EQ(status(rig), c.status) << c.what;
        EXPECT_EQ(stored(rig).size(), static_cast<std::size_t>(corrections)) << "the correction is kept";
    }
}

TEST(LiveMeetingEdits, ANameIsStoredCleanAndTheMeetingsNamesComeFirstOnce) {
    EditsRig rig;
    // The known "anna" differs from the meeting's "Anna" only in case. The list must show one
    // entry, in the meeting's spelling, ahead of "Zoe".
    ASSERT_TRUE(rig.start({"anna", "Zoe"}));
    // A name given earlier in the meeting, to the other phrase.
    LiveHint earlier = testsupport::speakerHint("H1", "Anna", "B", 0, 2);
    earlier.track = "system";
    rig.hint(earlier);
    // The name must have reached the transcript before the dialog opens, since the list is checked
    // against it.
    ASSERT_TRUE(rig.tickUntil([&] { return rig.shown().contains(QStringLiteral("Anna \u00B7 System")); }));

    rig.caretIn("A#0-4");
    // The outer spaces are dropped and the inner run shrinks to one, giving "Anna Berg" in the
    // stored hint.
    QComboBox* box = rig.name("  Anna   Berg ");
    ASSERT_NE(box, nullptr);
    std::vector<std::string> items;
    for (int index = 0; index < box->count(); ++index) items.push_back(box->itemText(index).toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"Anna", "Zoe"}));
    EXPECT_EQ(box->lineEdit()->placeholderText().toStdString(), "Choose or type a name");
    ASSERT_TRUE(rig.confirm("Save Name"));
    const std::vector<LiveHint> hints = stored(rig);
    ASSERT_EQ(hints.size(), 2u);
    // Index 0 is the earlier name for phrase B, so the new one comes second.
    EXPECT_EQ(hints[1].action, LiveHint::Action::nameSpeaker("Anna Berg"));
    EXPECT_EQ(status(rig), LiveMeetingEdits::nameSaved);
    EXPECT_TRUE(rig.tickUntil([&] { return rig.shown().contains(QStringLiteral("Anna Berg \u00B7 Mic")); }));

    // A blank name stores nothing.
    rig.caretIn("A#0-4");
    ASSERT_NE(rig.name("  \t "), nullptr);
    ASSERT_TRUE(rig.confirm("Save Name"));
    // Still the two hints from before: the blank name neither adds one nor removes the name
    // already given.
    EXPECT_EQ(stored(rig).size(), 2u);
}

TEST(LiveMeetingEdits, WithoutAnyNameTheFieldAsksForASpeakerName) {
    EditsRig rig;
    ASSERT_TRUE(rig.start());
    rig.caretIn("A#0-4");
    QComboBox* box = rig.name("");
    ASSERT_NE(box, nullptr);
    // With no known people and no name given in the meeting the list is empty, and the placeholder
    // no longer offers a choice.
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(box->lineEdit()->placeholderText().toStdString(), "Speaker name");
}

TEST(LiveMeetingEdits, AChangeConfirmedAfterTheMeetingStoppedIsNotSaved) {
    EditsRig rig;
    ASSERT_TRUE(rig.start());
    struct Case {
        const char* what;
        LiveMeetingPhase stopped;
        bool naming;
    };
    for (const Case c : {Case{"correcting, then saved", LiveMeetingPhase::saving, false},
                         Case{"naming, then interrupted", LiveMeetingPhase::interrupted, true}}) {
        // The previous round left the meeting stopped; it must be recording again for the dialog
        // to open.
        rig.header(LiveMeetingPhase::recording);
        ASSERT_TRUE(rig.settle());
        rig.caretIn("A#0-4");
        ASSERT_TRUE(c.naming ? rig.name("Anna") != nullptr : rig.correct("we ship today") != nullptr);
        // The phase changes while the dialog is open, so the refusal has to come from a check made
        // on confirming, not only on opening.
        rig.header(c.stopped);
        ASSERT_TRUE(rig.confirm(c.naming ? "Save Name" : "Save Correction")) << c.what;
        EXPECT_EQ(status(rig), LiveMeetingEdits::notRecordingText) << c.what;
        EXPECT_TRUE(stored(rig).empty()) << c.what;
    }
}

TEST(LiveMeetingEdits, AMeetingFullOfCorrectionsRefusesTheNextInAnAlert) {
    EditsRig rig;
    ASSERT_TRUE(rig.start());
    LiveHintFile full;
    full.sessionID = rig.session.id();
    // Fills the store exactly to its limit, so that the next correction is the first one too many.
    // The hints concern another segment and leave phrase A as it was heard.
    for (std::size_t n = 0; n < LiveHintStore::maximumHints; ++n) {
        full.hints.push_back(testsupport::textHint("H" + std::to_string(n), "hello", "hi", "seg-1", 0, 1));
    }
    // The temporary stream closes at the end of this statement, so the file is fully written
    // before it is read back. Reading it back also proves that the store accepts a full file.
    std::ofstream(rig.session.file("live-hints.json")) << AurenJSON::encode(nlohmann::json(full), false);
    ASSERT_EQ(stored(rig).size(), LiveHintStore::maximumHints);

    rig.caretIn("A#0-4");
    ASSERT_NE(rig.correct("we ship today"), nullptr);
    ASSERT_TRUE(rig.confirm("Save Correction"));
    QMessageBox* alert = rig.view().edits().alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text().toStdString(), LiveMeetingEdits::saveFailedTitle);
    EXPECT_EQ(alert->informativeText().toStdString(), "This meeting already has too many live corrections.");
    EXPECT_EQ(stored(rig).size(), LiveHintStore::maximumHints);
    // A correction that could not be stored must not be taught either.
    EXPECT_TRUE(rig.learned.empty());
    alert->accept();
}

}  // namespace LiveMeetingEditsTests
}  // namespace auren
