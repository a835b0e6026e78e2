/*
 * Exercises the corrections pane through its buttons and fields, and checks the feedback text, the
 * fields and the calls it makes to its owner. ScriptedPane plays that owner: it records each call,
 * answers Learn from a function the test sets, applies rule changes to its own list and pushes the
 * result back into the pane. A usual test loads a text, edits it, clicks a button and reads the
 * outcome at once, since the calls run synchronously. Setting saves to false makes the owner
 * behave as if nothing could be stored.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Corrections/CorrectionsPane.hpp"
#include "AurenApp/MainWindow/Corrections/WordListView.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "MainWindow/Corrections/CorrectionsFixtures.hpp"

namespace auren {
namespace CorrectionsPaneTests {

using Result = CorrectionsPane::LearnResult;

// A pane over a scripted owner: its learn answers come from `learning`,
// and its rule changes go to a corrections list it pushes back.
struct ScriptedPane {
    // Members are initialised in the order they are declared, so this makes the application exist
    // before any widget is created.
    bool applicationMade = (apptests::testApplication(), true);
    // The owner's list. The pane sees it only through update() and showDictation().
    CorrectionList saved;
    // While false, learn answers nullopt and rule changes return false without touching the list.
    bool saves = true;
    // May be left empty; Learn then gets an empty result, which means nothing was found.
    std::function<std::optional<Result>(const std::string& edited, const std::string& baseline)> learning;
    std::vector<std::string> learnBaselines;
    // Filled before the save is tried, so a call that fails is recorded too. The second part is
    // the dictation edit passed along with the rule, if there was one.
    std::vector<std::pair<Correction, std::optional<CorrectionsPane::PendingEdit>>> adds;
    std::vector<Correction> removes;
    std::vector<std::pair<Correction, Correction>> replaces;
    int shows = 0;
    // Not deleted here: the layout in ShownSection gives it to the shown window, which destroys it
    // as a child.
    CorrectionsPane* pane = nullptr;
    // Declared last, so the window and its pane are destroyed first, while the members the
    // callbacks refer to still exist.
    std::optional<apptests::ShownSection> shown;

    // The callbacks capture this, so a ScriptedPane must stay where it was built. The starting
    // rules are pushed into the pane before its window is shown.
    explicit ScriptedPane(std::vector<Correction> rules = {}) : saved(rules) {
        pane = new CorrectionsPane(
            CorrectionsPane::Actions{
                .learn = [this](const std::string& edited, const std::string& baseline,
                                const std::optional<UUID>&) -> std::optional<Result> {
                    learnBaselines.push_back(baseline);
                    // No value means the save failed; an empty Result means it worked and found
                    // nothing. The pane words these two differently.
                    if (!saves) return std::nullopt;
                    return learning ? learning(edited, baseline) : Result{};
                },
                .add =
                    [this](const Correction& rule, const std::optional<CorrectionsPane::PendingEdit>& edit) {
                        adds.emplace_back(rule, edit);
                        // Capturing the rule by reference is enough, because change() runs the
                        // function before it returns.
                        return change([&rule](CorrectionList& list) { list.add(rule); });
                    },
                .remove =
                    [this](const Correction& rule) {
                        removes.push_back(rule);
                        return change([&rule](CorrectionList& list) { list.remove(rule); });
                    },
                .replace =
                    [this](const Correction& old, const Correction& replacement,
                           const std::optional<CorrectionsPane::PendingEdit>&) {
                        replaces.emplace_back(old, replacement);
                        return change([&](CorrectionList& list) { list.replace(old, replacement); });
                    },
                .show = [this] { ++shows; },
            },
            new WordListView({}, {}, {}));
        pane->update(saved.entries());
        shown.emplace(pane, 760, 900);
    }

    // Stands in for saving: on success the changed list goes back to the pane before the action
    // returns, so update() runs in the middle of the pane's own button handling.
    bool change(const std::function<void(CorrectionList&)>& body) {
        if (!saves) return false;
        body(saved);
        pane->update(saved.entries());
        return true;
    }

    // Passes the same text twice, so the box starts out without an edit, and a new id that makes
    // it a real dictation to the pane.
    void load(const std::string& text) {
        pane->showDictation(text, text, UUID::random(), CorrectionsPane::lastHeading, saved.entries());
    }
    // Replaces the whole box, as if the user had rewritten the text.
    void edit(const std::string& text) { pane->transcriptView()->setPlainText(QString::fromStdString(text)); }
    void fields(const std::string& heard, const std::string& meant) {
        pane->heardField()->setText(QString::fromStdString(heard));
        pane->meantField()->setText(QString::fromStdString(meant));
    }
    std::string heard() const { return pane->heardField()->text().toStdString(); }
    std::string meant() const { return pane->meantField()->text().toStdString(); }
    std::string feedback() const { return pane->feedbackLabel()->text().toStdString(); }
};

// No learning function is set, so the owner answers with an empty result.
TEST(CorrectionsPane, LearnWithoutAFixShowsOnlyThatNothingChanged) {
    ScriptedPane scripted;
    scripted.load("send the bull request");
    scripted.pane->learnButton()->click();
    EXPECT_EQ(scripted.feedback(), CorrectionsPane::nothingFound);
    EXPECT_FALSE(scripted.pane->skipButton()->isVisible());
}

TEST(CorrectionsPane, ADeclinedWordWaitsInTheEmptyFieldsWithSkip) {
    ScriptedPane scripted;
    // Answers as the owner does when it finds a fix but will not learn it alone: nothing learned,
    // one rule declined, and the edit it came from kept for a later Add.
    scripted.learning = [](const std::string& edited, const std::string& baseline) {
        return Result{.learned = {},
                      .declined = {Correction{"write", "right"}},
                      .edit = CorrectionsPane::PendingEdit{baseline, edited, std::nullopt}};
    };
    scripted.load("turn write here");
    scripted.edit("turn right here");
    scripted.pane->learnButton()->click();
    // The fields were empty, so the waiting rule is filled in without being asked for.
    EXPECT_EQ(scripted.heard(), "write");
    EXPECT_EQ(scripted.meant(), "right");
    EXPECT_TRUE(scripted.pane->skipButton()->isVisible());
    // The waiting rule and what to do with it come first, then the reason it was not learned.
    EXPECT_EQ(scripted.feedback(),
              "Waiting to add: write \u2192 right. write \u2192 right is filled in below; choose Add, or Skip to drop "
              "it.\nNot learned automatically: write \u2192 right. A common word with no word next to it could make "
              "a rule change unrelated text, so add it only if you want it everywhere.");

    // Fields holding something else name the rule waiting to be filled in.
    scripted.fields("other", "");
    // An empty report drops the earlier explanation, while the line about the waiting rule is
    // built again from what the fields hold now.
    scripted.pane->report({});
    EXPECT_EQ(scripted.feedback(),
              "Waiting to add: write \u2192 right. Add or clear what is in the fields below to fill in write \u2192 "
              "right, or Skip to drop it.");
    // Emptied by hand: filled in again at once.
    scripted.pane->heardField()->clear();
    // Called directly to stand for the user's typing: clear() is a change made by the program, for
    // which QLineEdit does not emit textEdited.
    scripted.pane->fieldTextChanged();
    EXPECT_EQ(scripted.heard(), "write");

    // The fields still hold the waiting rule itself, so Skip may empty them. With nothing left
    // waiting, the button disappears.
    scripted.pane->skipButton()->click();
    EXPECT_EQ(scripted.heard(), "");
    EXPECT_EQ(scripted.feedback(), "Skipped: write \u2192 right");
    EXPECT_FALSE(scripted.pane->skipButton()->isVisible());
}

TEST(CorrectionsPane, SkipLeavesFieldsThatHoldSomethingElse) {
    ScriptedPane scripted;
    scripted.learning = [](const std::string& edited, const std::string& baseline) {
        return Result{.learned = {},
                      .declined = {Correction{"write", "right"}, Correction{"sea", "see"}},
                      .edit = CorrectionsPane::PendingEdit{baseline, edited, std::nullopt}};
    };
    scripted.load("write to sea");
    scripted.edit("right to see");
    // Typed before Learn, so the first declined rule finds the fields taken and must wait without
    // overwriting them.
    scripted.fields("my own", "rule");
    scripted.pane->learnButton()->click();
    EXPECT_EQ(scripted.heard(), "my own");
    scripted.pane->skipButton()->click();
    EXPECT_EQ(scripted.heard(), "my own");
    EXPECT_EQ(scripted.meant(), "rule");
    // Skip drops only the first waiting rule, write to right; sea to see moves up to the front.
    EXPECT_EQ(scripted.pane->declined().pending(), std::vector<Correction>{(Correction{"sea", "see"})});
    EXPECT_EQ(scripted.feedback(),
              "Waiting to add: sea \u2192 see. Add or clear what is in the fields below to fill in sea \u2192 see, "
              "or Skip to drop it.\nSkipped: write \u2192 right");
}

TEST(CorrectionsPane, ASecondLearnOnTheSameTextFindsNothing) {
    ScriptedPane scripted;
    scripted.learning = [](const std::string& edited, const std::string& baseline) {
        // An edit equal to its baseline has nothing to learn, so the second answer depends on
        // which baseline the pane passes.
        if (edited == baseline) return Result{};
        return Result{.learned = {Correction{"bull request", "pull request"}}, .declined = {}, .edit = std::nullopt};
    };
    scripted.load("open a bull request");
    scripted.edit("open a pull request");
    scripted.pane->learnButton()->click();
    EXPECT_EQ(scripted.feedback(), "Learned: bull request \u2192 pull request");
    scripted.pane->learnButton()->click();
    // After a successful Learn the edited text becomes the new baseline. If the original were
    // kept, the second click would learn the same fix again.
    EXPECT_EQ(scripted.learnBaselines.back(), "open a pull request");
    EXPECT_EQ(scripted.feedback(), CorrectionsPane::nothingFound);
}

TEST(CorrectionsPane, AFailedSaveSaysSoAndKeepsTheFields) {
    ScriptedPane scripted;
    scripted.load("text");
    // Set after loading, so only the Learn and Add that follow fail.
    scripted.saves = false;
    scripted.pane->learnButton()->click();
    EXPECT_EQ(scripted.feedback(), CorrectionsPane::notSaved);
    scripted.fields("bull request", "pull request");
    scripted.pane->addButton()->click();
    EXPECT_EQ(scripted.feedback(), CorrectionsPane::notSaved);
    // Fields are emptied only after a save that worked, so the user can try again without
    // retyping.
    EXPECT_EQ(scripted.heard(), "bull request");
    EXPECT_EQ(scripted.meant(), "pull request");
}

TEST(CorrectionsPane, AddsARuleByHand) {
    // The fields as typed, the feedback expected, and whether the rule should reach the owner.
    struct Case {
        const char* name;
        const char* heard;
        const char* meant;
        const char* feedback;
        bool added;
    };
    // Spaces around the text do not count: " pull request" and "pull request  " are taken as the
    // same, and three spaces are taken as blank.
    const Case cases[] = {
        {"a rule", "bull request", "pull request", "Added: bull request \u2192 pull request", true},
        {"the same text", " pull request", "pull request  ",
         "The misheard and intended text are the same, so there is nothing to add.", false},
        {"a blank field", "bull request", "   ", "Enter both the misheard phrase and the intended one.", false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ScriptedPane scripted;
        scripted.fields(item.heard, item.meant);
        scripted.pane->heardField()->setFocus();
        // Return in the heard field does the work of the Add button.
        QTest::keyClick(scripted.pane->heardField(), Qt::Key_Return);
        EXPECT_EQ(scripted.feedback(), item.feedback);
        // A refused rule must not reach the owner at all, so nothing is recorded for it.
        EXPECT_EQ(scripted.adds.size(), item.added ? 1U : 0U);
        if (!item.added) continue;
        EXPECT_EQ(scripted.adds[0].first, (Correction{item.heard, item.meant}));
        EXPECT_EQ(scripted.heard(), "");
        EXPECT_EQ(scripted.meant(), "");
        // The pane lists what the owner pushed back, so both hold the same rules after the add.
        EXPECT_EQ(scripted.pane->shown(), scripted.saved.entries());
    }
}

TEST(CorrectionsPane, AHandAddedRuleTakesTheWaitingOneWithTheSameHeardPhrase) {
    ScriptedPane scripted;
    scripted.learning = [](const std::string& edited, const std::string& baseline) {
        return Result{.learned = {},
                      .declined = {Correction{"bull request", "pull request"}, Correction{"write", "right"}},
                      .edit = CorrectionsPane::PendingEdit{baseline, edited, std::nullopt}};
    };
    scripted.load("a bull request to write");
    scripted.edit("a pull request to right");
    scripted.pane->learnButton()->click();
    // Matches the waiting "bull request" although case and spacing differ. The intended text
    // differs as well, which shows that the heard phrase alone decides the match.
    scripted.fields("Bull  Request", "PR");
    scripted.pane->addButton()->click();
    ASSERT_EQ(scripted.adds.size(), 1U);
    // The rule added by hand inherits the dictation edit that the waiting rule came from.
    ASSERT_TRUE(scripted.adds[0].second.has_value());
    EXPECT_EQ(scripted.adds[0].second->edited, "a pull request to right");
    EXPECT_EQ(scripted.pane->declined().pending(), std::vector<Correction>{(Correction{"write", "right"})});
    // The next waiting rule is filled in.
    EXPECT_EQ(scripted.heard(), "write");
}

TEST(CorrectionsPane, EditsARule) {
    // Row numbers below are positions in this list: 0 is bull request, 1 get hub, 2 colonel.
    const std::vector<Correction> rules{{"bull request", "pull request"}, {"get hub", "GitLab"}, {"colonel", "kernel"}};
    {
        SCOPED_TRACE("no change");
        ScriptedPane scripted(rules);
        scripted.pane->rowEditButton(0)->click();
        // The same button adds and saves; its label shows whether a rule is being edited.
        EXPECT_EQ(scripted.pane->addButton()->text().toStdString(), "Save");
        EXPECT_FALSE(scripted.pane->cancelEditButton()->isHidden());
        EXPECT_EQ(scripted.feedback(), "Editing bull request \u2192 pull request. Change it below, then Save.");
        scripted.pane->addButton()->click();
        EXPECT_EQ(scripted.feedback(), "No change to bull request \u2192 pull request.");
        EXPECT_EQ(scripted.heard(), "");
        EXPECT_EQ(scripted.pane->addButton()->text().toStdString(), "Add");
        // Saving an unchanged rule ends the edit without a call to the owner.
        EXPECT_TRUE(scripted.replaces.empty());
    }
    {
        SCOPED_TRACE("another rule while one is changed");
        ScriptedPane scripted(rules);
        scripted.pane->rowEditButton(0)->click();
        scripted.pane->meantField()->setText(QStringLiteral("merge request"));
        scripted.pane->rowEditButton(1)->click();
        // Taking up another rule would lose the unsaved text, so the pane refuses and keeps both
        // the edit and the field.
        EXPECT_EQ(scripted.feedback(), "Save or Cancel the change to bull request \u2192 pull request first.");
        EXPECT_EQ(scripted.meant(), "merge request");
        EXPECT_EQ(scripted.pane->editing(), (Correction{"bull request", "pull request"}));
        // Unchanged, another rule may be taken up.
        scripted.pane->cancelEdit();
        scripted.pane->rowEditButton(0)->click();
        scripted.pane->rowEditButton(1)->click();
        EXPECT_EQ(scripted.pane->editing(), (Correction{"get hub", "GitLab"}));
    }
    {
        SCOPED_TRACE("onto another rule's phrase");
        ScriptedPane scripted(rules);
        scripted.pane->rowEditButton(0)->click();
        // Moves rule 0 onto the heard phrase of rule 2. Two rules for one phrase cannot both
        // stand, so the edited one wins and the feedback names the one it displaced.
        scripted.fields("colonel", "pull request");
        scripted.pane->addButton()->click();
        // A single replace covers both effects: the pane makes no separate call to remove the
        // displaced rule.
        ASSERT_EQ(scripted.replaces.size(), 1U);
        EXPECT_EQ(scripted.feedback(),
                  "Changed: bull request \u2192 pull request is now colonel \u2192 pull request.\nIt replaces the "
                  "other rule for the same phrase: colonel \u2192 kernel.");
        EXPECT_FALSE(scripted.pane->editing().has_value());
    }
    {
        SCOPED_TRACE("removing the edited rule");
        ScriptedPane scripted(rules);
        scripted.pane->rowEditButton(1)->click();
        scripted.pane->rowRemoveButton(0)->click();
        EXPECT_EQ(scripted.feedback(), "Removed: bull request \u2192 pull request");
        // The edit follows the rule, not its row: removing row 0 moves get hub from row 1 to row
        // 0, and it is still being edited.
        EXPECT_EQ(scripted.pane->editing(), (Correction{"get hub", "GitLab"}));
        // Row 0 is now the edited rule itself, so removing it also ends the edit and empties the
        // fields.
        scripted.pane->rowRemoveButton(0)->click();
        EXPECT_EQ(scripted.feedback(), "Removed: get hub \u2192 GitLab");
        EXPECT_FALSE(scripted.pane->editing().has_value());
        EXPECT_EQ(scripted.heard(), "");
        EXPECT_EQ(scripted.saved.entries(), std::vector<Correction>{(Correction{"colonel", "kernel"})});
    }
}

TEST(CorrectionsPane, WithoutADictationTheHeardFieldTakesTheFocus) {
    ScriptedPane scripted;
    bool loaded = false;
    // Answers whether a last dictation could be loaded; here it stays false. Setting it is what
    // the button's visibility is checked against.
    scripted.pane->setLoadLast([&loaded] { return loaded; });
    EXPECT_FALSE(scripted.pane->lastButton()->isHidden());
    // Empty text without an id stands for no dictation: there is nothing to edit, learn from or
    // copy.
    scripted.pane->showDictation("", "", std::nullopt, CorrectionsPane::lastHeading, {});
    EXPECT_TRUE(scripted.pane->transcriptView()->isReadOnly());
    EXPECT_FALSE(scripted.pane->learnButton()->isEnabled());
    EXPECT_FALSE(scripted.pane->copyButton()->isEnabled());
    EXPECT_EQ(scripted.feedback(), CorrectionsPane::noDictation);
    // With the box read-only, the heard field is the first place where typing is of use.
    EXPECT_EQ(scripted.pane->preferredFirstResponder(), scripted.pane->heardField());
    scripted.pane->lastButton()->click();
    EXPECT_EQ(scripted.feedback(), CorrectionsPane::noDictationSinceLaunch);
    scripted.pane->sectionDidShow();
    EXPECT_EQ(scripted.shows, 1);

    // An empty list says so.
    ASSERT_EQ(scripted.pane->listStack()->count(), 1);
    auto* label = qobject_cast<QLabel*>(scripted.pane->listStack()->itemAt(0)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), CorrectionsPane::noCorrections);

    // Rules replace it on screen at once.
    scripted.pane->update({Correction{"get hub", "GitLab"}});
    // No event loop turn comes between, so update() itself must take the label off the screen.
    EXPECT_FALSE(label->isVisible());

    scripted.load("a text");
    EXPECT_FALSE(scripted.pane->transcriptView()->isReadOnly());
    // Once there is text to correct, the box takes the focus in place of the heard field.
    EXPECT_EQ(scripted.pane->preferredFirstResponder(), scripted.pane->transcriptView());
}

TEST(CorrectionsPane, CopiesTheBoxToTheClipboard) {
    ScriptedPane scripted;
    scripted.load("the fixed text");
    // Nothing is selected in the box, so the button has to copy the whole text and not a
    // selection.
    scripted.pane->copyButton()->click();
    EXPECT_EQ(scripted.feedback(), "Copied the corrected text.");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "the fixed text");
}

}  // namespace CorrectionsPaneTests
}  // namespace auren
