/*
 * Shows a speaker sidebar in a real window, feeds it rows through `update`, and checks its cells,
 * its reloads and the callbacks it makes. Rows come from the labelled meeting of the fixture, or
 * from `plainRow` where a test needs special speakers. Control runs one way round: mouse, key and
 * focus events go to a cell's widgets, and the sidebar answers by appending to `shown.reported`.
 * It does not rename, merge or confirm anything itself, so new content appears only with the next
 * `update`. While a name field has the focus such an update is held, which is why many tests first
 * move the focus and then wait in the event loop.
 */
#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/Speakers/SpeakerCellView.hpp"
#include "AurenApp/Review/Speakers/SpeakerCutLabel.hpp"
#include "AurenApp/Review/Speakers/SpeakerNameField.hpp"
#include "AurenApp/Review/Speakers/SpeakerSidebarTable.hpp"
#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"
#include "Review/Speakers/SpeakerSidebarFixture.hpp"
#include "StoredScreenshot.hpp"

namespace auren {
namespace SpeakerSidebarViewTests {

using apptests::ShownSidebar;
using apptests::SpeakerSidebarFixture;

using Reported = std::vector<std::string>;

// Throws when the row has no cell, so the test fails with the row's number and not on a null
// pointer. Look a cell up again after an update and don't keep the reference: a reload may put
// another cell into the row.
SpeakerCellView& cellOf(ShownSidebar& shown, int row) {
    SpeakerCellView* cell = shown.sidebar->cell(row);
    if (!cell) throw std::runtime_error("row " + std::to_string(row) + " has no cell in view");
    return *cell;
}

// Lets labels and buttons be compared through one `QWidget` pointer. Null, or a widget that is
// neither, gives an empty string.
std::string textOf(const QWidget* widget) {
    if (const auto* label = dynamic_cast<const QLabel*>(widget)) return label->text().toStdString();
    if (const auto* button = dynamic_cast<const QAbstractButton*>(widget)) return button->text().toStdString();
    return {};
}

// A speaker of a made-up meeting with `ordinal` and name "Speaker <ordinal>".
ProjectedSpeaker numberedSpeaker(std::int64_t ordinal) {
    // Name and label are the same here, so a test cannot tell which of the two a title was taken
    // from. Ordinal 9 gives id "S9" and "Speaker 9" for both.
    const std::string name = "Speaker " + std::to_string(ordinal);
    return ProjectedSpeaker({.id = "S" + std::to_string(ordinal), .ordinal = ordinal, .name = name, .label = name});
}

// A row with no suggestion that can play samples; the fields not set here keep the defaults of
// `SpeakerSidebarRow`.
SpeakerSidebarRow plainRow(ProjectedSpeaker speaker, std::vector<std::string> previews = {"hello"}) {
    SpeakerSidebarRow row;
    row.speaker = std::move(speaker);
    row.previews = std::move(previews);
    row.canPlay = true;
    return row;
}

// Puts the focus into a row's name field and waits for it.
void focusName(ShownSidebar& shown, int row) {
    // The wait is needed because focus arrives through the event loop. `ASSERT_TRUE` returns from
    // this helper only, so after a failure here the calling test still runs on.
    SpeakerNameField* field = cellOf(shown, row).nameField();
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isActive(); }));
}

// The table of the sidebar is its window's focus.
bool tableFocused(ShownSidebar& shown) { return shown.window->focusWidget() == &shown.sidebar->table(); }

// Ends an editing the way a user does by clicking elsewhere, without Return. It waits for the
// focus alone; what the sidebar does after the editing may come later, so callers wait for that
// themselves.
void leaveToTable(ShownSidebar& shown) {
    shown.sidebar->table().setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tableFocused(shown); }));
}

// ---- Confirm All ----------------------------------------------------------

TEST(SpeakerSidebarConfirmAll, TitleAndVisibilityFollowTheSuggestionCount) {
    // No update has been made yet, so this is the button's initial look: visible and without a
    // count.
    ShownSidebar shown;
    QPushButton* button = shown.sidebar->confirmAllButton();
    EXPECT_EQ(button->text().toStdString(), "Confirm All") << "before the first update";
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(shown.sidebar->headerLabel()->text().toStdString(), "SPEAKERS");

    const SpeakerSidebarFixture meeting;
    struct Case {
        std::int64_t count;
        bool hidden;
        std::string title;
    };
    // The order matters. The 0 between two other counts shows that a hidden button comes back, and
    // ending on 1 leaves it visible for the click below.
    for (const Case& c : {Case{3, false, "Confirm All (3)"}, Case{0, true, "Confirm All (0)"},
                          Case{1, false, "Confirm All (1)"}}) {
        SCOPED_TRACE(c.count);
        shown.sidebar->update(meeting.rows(), meeting.people(), true, c.count);
        EXPECT_EQ(button->isHidden(), c.hidden);
        // The title is compared only while the button can be seen; the text stated for a count of
        // 0 is not checked.
        if (!c.hidden) EXPECT_EQ(button->text().toStdString(), c.title);
    }
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(shown.reported, Reported{"confirm all"});
}

// ---- Updates held back while a name is typed ------------------------------

TEST(SpeakerSidebarHeldUpdates, OnlyTheLaterOfTwoUpdatesAppliesWhenTheEditingEnds) {
    // The two updates differ in both the first speaker's name and the count, so the final state
    // tells which one was applied: "Ada Second" with "Confirm All (2)" can only come from the
    // later.
    SpeakerSidebarFixture meeting;
    ShownSidebar shown;
    meeting.push(*shown.sidebar);
    ASSERT_EQ(shown.sidebar->confirmAllButton()->text().toStdString(), "Confirm All (1)");
    focusName(shown, 1);
    QTest::keyClicks(cellOf(shown, 1).nameField(), "Gr");
    ASSERT_TRUE(shown.sidebar->isEditingName());
    // Both are taken after the typing, so that cells asked for while the field got its focus are
    // not blamed on the updates.
    const std::vector<SpeakerSidebarRow> before = shown.sidebar->rows();
    const std::size_t asked = shown.sidebar->table().cellsAsked();

    std::vector<SpeakerSidebarRow> first = meeting.rows();
    first[0].speaker.name = first[0].speaker.label = "Ada First";
    // A count of 0 would hide Confirm All at once if it got through, which makes a leak of this
    // update visible.
    shown.sidebar->update(first, meeting.people(), true, 0);
    std::vector<SpeakerSidebarRow> second = meeting.rows();
    second[0].speaker.name = second[0].speaker.label = "Ada Second";
    shown.sidebar->update(second, meeting.people(), true, 2);

    EXPECT_TRUE(shown.sidebar->hasHeldUpdate());
    EXPECT_EQ(shown.sidebar->rows(), before);
    EXPECT_EQ(shown.sidebar->table().cellsAsked(), asked) << "no cell is configured again";
    EXPECT_EQ(shown.sidebar->confirmAllButton()->text().toStdString(), "Confirm All (1)");
    EXPECT_FALSE(shown.sidebar->confirmAllButton()->isHidden()) << "the count of 0 was held back too";
    // Only "Gr" was typed; the field completed it in place to "Grace". Configuring the cell again
    // would lose that text.
    EXPECT_EQ(cellOf(shown, 1).nameField()->text().toStdString(), "Grace") << "the text being typed stays";
    EXPECT_EQ(textOf(cellOf(shown, 0).nameField()->lineEdit()), "");

    leaveToTable(shown);
    // The held update is applied from the event loop after the focus has left, so its end is
    // waited for and not read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.sidebar->hasHeldUpdate(); }));
    EXPECT_EQ(shown.sidebar->rows(), second);
    EXPECT_EQ(shown.sidebar->confirmAllButton()->text().toStdString(), "Confirm All (2)");
    EXPECT_EQ(cellOf(shown, 0).nameField()->text().toStdString(), "Ada Second");
    EXPECT_TRUE(shown.reported.empty()) << "leaving commits nothing";
}

// Here the focus alone is the condition, with no key pressed. The count of 0 serves as the probe:
// the button stays visible for as long as the update is held.
TEST(SpeakerSidebarHeldUpdates, AFocusedFieldHoldsUpdatesEvenBeforeAnythingIsTyped) {
    SpeakerSidebarFixture meeting;
    ShownSidebar shown;
    meeting.push(*shown.sidebar);
    focusName(shown, 0);
    ASSERT_EQ(shown.sidebar->focusedSpeakerID(), "S1");
    shown.sidebar->update(meeting.rows(), meeting.people(), true, 0);
    EXPECT_TRUE(shown.sidebar->hasHeldUpdate());
    EXPECT_FALSE(shown.sidebar->confirmAllButton()->isHidden());
}

// Going from one name field to another ends one editing and starts the next. The update must wait
// for the second as well, or the reload would disturb the field just entered.
TEST(SpeakerSidebarHeldUpdates, MovingStraightToAnotherRowsFieldKeepsTheUpdateHeld) {
    SpeakerSidebarFixture meeting;
    ShownSidebar shown;
    meeting.push(*shown.sidebar);
    focusName(shown, 0);
    // Typing makes the first editing a real one, with text that is dropped when the focus moves
    // on.
    QTest::keyClicks(cellOf(shown, 0).nameField(), "A");
    shown.sidebar->update(meeting.rows(), meeting.people(), true, 0);

    focusName(shown, 2);
    ASSERT_EQ(shown.sidebar->focusedSpeakerID(), "S3");
    // The end of the first editing has run its follow-up by now.
    QTest::qWait(0);
    // Work queued when the first field lost its focus runs here. Without this the checks below
    // could pass just because the sidebar had not yet had a chance to apply the update.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.sidebar->hasHeldUpdate());
    EXPECT_FALSE(shown.sidebar->confirmAllButton()->isHidden());

    leaveToTable(shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.sidebar->hasHeldUpdate(); }));
    // The held count of 0 takes effect only now, once no name field has the focus.
    EXPECT_TRUE(shown.sidebar->confirmAllButton()->isHidden());
    EXPECT_EQ(shown.sidebar->focusedSpeakerID(), std::nullopt);
}

// Return both reports the name and ends the editing, and the end of the editing releases the held
// update. The test fixes the order of the two.
TEST(SpeakerSidebarHeldUpdates, ACommitComesBeforeTheHeldUpdateIsApplied) {
    SpeakerSidebarFixture meeting;
    ShownSidebar shown;
    meeting.push(*shown.sidebar);
    std::vector<std::string> seen;  // what the sidebar showed when each report came
    // Replaces the fixture's recorder, because the state of the sidebar has to be read during the
    // call; afterwards the update would be applied in either order.
    shown.sidebar->onName = [&](const std::string& speakerID, const std::string& text) {
        seen.push_back(speakerID + " " + text + " while held: " + (shown.sidebar->hasHeldUpdate() ? "yes" : "no"));
    };
    focusName(shown, 1);
    QTest::keyClicks(cellOf(shown, 1).nameField(), "Zed");
    // Stands for the review once the speaker is called Zed, arriving while the field still has the
    // focus.
    std::vector<SpeakerSidebarRow> later = meeting.rows();
    later[1].speaker.name = later[1].speaker.label = "Zed";
    later[1].speaker.explicitName = "Zed";
    shown.sidebar->update(later, meeting.people(), true, 1);
    QTest::keyClick(cellOf(shown, 1).nameField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.sidebar->hasHeldUpdate(); }));
    // The whole vector is compared, so this also shows that the name was reported only once. Had
    // the update been applied first, the entry would end in "no".
    EXPECT_EQ(seen, std::vector<std::string>{"S2 Zed while held: yes"});
    EXPECT_EQ(shown.sidebar->rows(), later);
    EXPECT_EQ(cellOf(shown, 1).nameField()->text().toStdString(), "Zed");
}

// ---- Committing a name ----------------------------------------------------

TEST(SpeakerSidebarCommits, ReturnOrAChosenEntryReportsOnceAndEndsTheEditing) {
    // Two callbacks are told apart: "pick" carries the id of a person chosen from the list, "name"
    // carries the text as it stands in the field. Each gesture works on the empty field of S2.
    struct Case {
        std::string name;
        std::function<void(SpeakerNameField&)> gesture;
        Reported reported;
    };
    const auto returnKey = [](SpeakerNameField& field) { QTest::keyClick(&field, Qt::Key_Return); };
    // The expected strings are joined by the fixture with single spaces, so an empty name leaves
    // "name S2 " with a space at its end.
    const Case cases[] = {
        {"a person chosen from the list",
         [](SpeakerNameField& field) {
             // The entry is chosen in the open list, so the key goes to the list's view and not to
             // the field. Index 2 is the third person, Linus, whose id is P3. An `ASSERT_TRUE` in
             // here leaves only the gesture.
             field.showPopup();
             ASSERT_TRUE(QTest::qWaitFor([&] { return field.view()->isVisible(); }));
             field.view()->setCurrentIndex(field.model()->index(2, 0));
             QTest::keyClick(field.view(), Qt::Key_Return);
         },
         {"pick S2 P3"}},
        {"a name completed in place from its beginning",
         [&](SpeakerNameField& field) {
             // In-place completion is still typing: the report is "name" with the completed text,
             // not "pick" with P2.
             QTest::keyClicks(&field, "Gr");
             ASSERT_EQ(field.text().toStdString(), "Grace");
             returnKey(field);
         },
         {"name S2 Grace"}},
        {"a new name typed",
         [&](SpeakerNameField& field) {
             QTest::keyClicks(&field, "Zed");
             returnKey(field);
         },
         {"name S2 Zed"}},
        {"a person's exact name typed without choosing the entry",
         [&](SpeakerNameField& field) {
             // A text equal to a person's name does not count as choosing that person, so no id is
             // reported.
             QTest::keyClicks(&field, "Linus");
             returnKey(field);
         },
         {"name S2 Linus"}},
        {"a text that differs from the chosen entry",
         [&](SpeakerNameField& field) {
             // Entry 0 is Ada. Once the text no longer equals the chosen entry, the text wins and
             // the choice is dropped; otherwise "Ada Lovelace" would be reported as the person P1.
             field.setCurrentIndex(0);
             field.lineEdit()->setText("Ada Lovelace");
             returnKey(field);
         },
         {"name S2 Ada Lovelace"}},
        {"Return on an empty field", returnKey, {"name S2 "}},
        {"keypad Enter",
         [&](SpeakerNameField& field) {
             // Qt sends the keypad's key as `Key_Enter`, a different code from `Key_Return`, so it
             // needs a case of its own.
             QTest::keyClicks(&field, "Bo");
             QTest::keyClick(&field, Qt::Key_Enter, Qt::KeypadModifier);
         },
         {"name S2 Bo"}},
    };
    // Each case gets a new meeting and a new sidebar, so that no text, chosen entry or focus is
    // carried over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpeakerSidebarFixture meeting;
        ShownSidebar shown;
        meeting.push(*shown.sidebar);
        focusName(shown, 1);
        SpeakerNameField& field = *cellOf(shown, 1).nameField();
        ASSERT_EQ(field.text().toStdString(), "") << "S2 has only a suggestion, no name";
        c.gesture(field);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.reported.empty(); }));
        // A commit also hands the focus back to the table, without the test moving it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return tableFocused(shown) && !shown.sidebar->isEditingName(); }))
            << "the editing ended";
        // Gives a second report still in the queue the chance to arrive, so that the comparison
        // below catches a name reported twice.
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.reported, c.reported);
    }
}

// Only Return or a chosen entry commits. The typed text is a known person's full name on purpose,
// the case in which a commit on leaving would be most likely.
TEST(SpeakerSidebarCommits, LeavingWithoutReturnReportsNothingAndShowsTheCurrentNameAgain) {
    const SpeakerSidebarFixture meeting;
    ShownSidebar shown;
    meeting.push(*shown.sidebar);
    focusName(shown, 0);
    SpeakerNameField& field = *cellOf(shown, 0).nameField();
    ASSERT_EQ(field.text().toStdString(), "Ada") << "S1 is linked to Ada";
    // Selects the old name so that the typing replaces it; otherwise the keys would be added to
    // "Ada".
    field.lineEdit()->selectAll();
    QTest::keyClicks(&field, "Grace");
    leaveToTable(shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellOf(shown, 0).nameField()->text() == "Ada"; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.reported.empty()) << "not even the person the typed text matches";
    // -1 means that no entry is chosen: the name is shown as text, even though it equals the first
    // entry.
    EXPECT_EQ(cellOf(shown, 0).nameField()->chosenEntry(), -1);
}

// ---- What a row shows -----------------------------------------------------

TEST(SpeakerSidebarRows, NameFieldOffersThePeopleAndShowsOnlyAGivenName) {
    // The field's text is kept for a name that was linked, given or set automatically. S2 has only
    // a suggestion, so its current name appears as the placeholder and the text stays empty.
    const SpeakerSidebarFixture meeting;
    ShownSidebar shown;
    meeting.push(*shown.sidebar);
    SpeakerNameField* field = cellOf(shown, 1).nameField();
    // The three people of the store, in the store's order; the indexes used in the commit tests
    // rest on this.
    ASSERT_EQ(field->count(), 3);
    EXPECT_EQ(field->itemText(0).toStdString(), "Ada");
    EXPECT_EQ(field->itemText(2).toStdString(), "Linus");
    EXPECT_EQ(field->chosenEntry(), -1);
    EXPECT_EQ(field->lineEdit()->placeholderText().toStdString(), shown.sidebar->rows()[1].speaker.name);
    EXPECT_EQ(cellOf(shown, 0).nameField()->text().toStdString(), "Ada") << "linked";
    EXPECT_EQ(cellOf(shown, 2).nameField()->text().toStdString(), "Linus") << "named automatically";
    EXPECT_EQ(textOf(cellOf(shown, 0).ordinalLabel()), "1");
    EXPECT_EQ(cellOf(shown, 0).ordinalLabel()->toolTip().toStdString(),
              "Press 1 in the turn list to give the selected turns to this speaker.");
    // The expected text is formatted from the row's own `talkSeconds`, so this checks that the
    // label shows that value, not how the time was added up.
    EXPECT_EQ(cellOf(shown, 0).talkLabel()->text().toStdString(),
              TimeFormat::duration(shown.sidebar->rows()[0].speaker.talkSeconds));
}

TEST(SpeakerSidebarRows, PreviewsAreQuotedAndACutOneEndsInAnEllipsis) {
    const SpeakerSidebarFixture meeting;
    ShownSidebar shown;
    meeting.push(*shown.sidebar);
    ASSERT_EQ(shown.sidebar->rows()[0].previews.front(), apptests::sidebarFiftyNine);
    // The limit is 60 graphemes with the ellipsis counted: a line of 59 characters stays whole,
    // while the long one keeps its first 59, up to "the fix is wa", and gets the ellipsis as its
    // sixtieth.
    ASSERT_EQ(Graphemes::count(shown.sidebar->rows()[1].previews.front()), 60u) << "cut by the review";
    EXPECT_EQ(cellOf(shown, 0).previewLabel(0)->text().toStdString(), "\u201C" + apptests::sidebarFiftyNine + "\u201D");
    EXPECT_EQ(cellOf(shown, 0).previewLabel(1)->text().toStdString(), "\u201Csounds good to me\u201D");
    // `substr` counts bytes, which are characters here because the sentence is plain ASCII.
    EXPECT_EQ(cellOf(shown, 1).previewLabel(0)->text().toStdString(),
              "\u201C" + apptests::sidebarLong.substr(0, 59) + "\u2026\u201D");
    EXPECT_EQ(cellOf(shown, 2).previewLabel(0)->text().toStdString(), "\u201Cthanks everyone\u201D");
    // A missing second preview leaves its label there but empty, without quotation marks around
    // nothing.
    EXPECT_EQ(cellOf(shown, 2).previewLabel(1)->text().toStdString(), "") << "one preview only";
}

TEST(SpeakerSidebarRows, PastNineASpeakerHasNoNumberAnywhere) {
    std::vector<SpeakerSidebarRow> rows;
    for (std::int64_t ordinal = 9; ordinal <= 10; ++ordinal) rows.push_back(plainRow(numberedSpeaker(ordinal)));
    // The rows are now the ordinals 1, 9 and 10, so the row index and the ordinal differ from row
    // 1 on.
    rows.insert(rows.begin(), plainRow(numberedSpeaker(1)));
    ShownSidebar shown;
    shown.sidebar->update(rows, {}, true, 0);
    EXPECT_EQ(textOf(cellOf(shown, 1).ordinalLabel()), "9");
    EXPECT_EQ(textOf(cellOf(shown, 2).ordinalLabel()), "");
    EXPECT_EQ(cellOf(shown, 2).ordinalLabel()->toolTip().toStdString(), "");
    std::vector<std::string> titles;
    // Row 0 lists the two others. Speaker 9 keeps its number before the dot, and speaker 10 is
    // listed by its label alone.
    for (const QAction* item : cellOf(shown, 0).mergePopUp()->menu()->actions()) {
        titles.push_back(item->text().toStdString());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"9 \u00B7 Speaker 9", "Speaker 10"}));
}

TEST(SpeakerSidebarRows, SuggestionsAndAutomaticNamesGetTheExtraLine) {
    SpeakerSidebarFixture meeting;
    // Gives S1 a suggestion although it is linked to Ada. The three rows then cover a suggestion
    // from a voice in this meeting, one from the known voices, and an automatic name.
    meeting.soundsLikeGrace("S1");
    ShownSidebar shown;
    meeting.push(*shown.sidebar);
    ASSERT_TRUE(shown.sidebar->rows()[0].suggestionFromVoice);
    ASSERT_FALSE(shown.sidebar->rows()[1].suggestionFromVoice);
    struct Case {
        int row;
        std::string extra;
        std::string toolTip;
        bool confirm;
        std::string reject;
    };
    // Only the suggestion from this meeting's voices explains itself in a tool tip. An automatic
    // name has nothing to confirm, so its row shows its label and offers only the rejection.
    const Case cases[] = {
        {0, "Maybe Grace", "Sounds like Grace, whom you named in this meeting.", true, "Not Grace"},
        {1, "Maybe Grace", "", true, "Not Grace"},
        {2, shown.sidebar->rows()[2].speaker.label, "", false, "Not Linus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        SpeakerCellView& cell = cellOf(shown, c.row);
        EXPECT_FALSE(cell.extraLabel()->isHidden());
        EXPECT_EQ(cell.extraLabel()->text().toStdString(), c.extra);
        EXPECT_EQ(cell.extraLabel()->toolTip().toStdString(), c.toolTip);
        // Compared with the cell's own palette, so the check holds under any colour scheme: link
        // colour for a suggestion, ordinary text colour for an automatic name.
        EXPECT_EQ(cell.extraLabel()->palette().color(QPalette::WindowText),
                  cell.palette().color(c.confirm ? QPalette::Link : QPalette::WindowText));
        EXPECT_EQ(!cell.confirmButton()->isHidden(), c.confirm);
        EXPECT_FALSE(cell.rejectButton()->isHidden());
        EXPECT_EQ(cell.rejectButton()->text().toStdString(), c.reject);
        EXPECT_EQ(cell.height(), SpeakerSidebarView::extraLineRowHeight);
    }
    EXPECT_NE(shown.sidebar->rows()[2].speaker.label, "Linus") << "the label marks the automatic name";

    // Both buttons of row 1 can be clicked in turn because a click only reports; the row keeps its
    // suggestion until an update takes it away. For S3 the rejected person is the one it was named
    // after.
    QTest::mouseClick(cellOf(shown, 1).confirmButton(), Qt::LeftButton);
    QTest::mouseClick(cellOf(shown, 1).rejectButton(), Qt::LeftButton);
    QTest::mouseClick(cellOf(shown, 2).rejectButton(), Qt::LeftButton);
    EXPECT_EQ(shown.reported, (Reported{"confirm S2 P2", "reject S2 P2", "reject S3 P3"}));
}

TEST(SpeakerSidebarRows, ARowWithoutSuggestionOrAutomaticNameHasNoExtraLine) {
    const SpeakerSidebarFixture meeting;
    ShownSidebar shown;
    meeting.push(*shown.sidebar);
    SpeakerCellView& cell = cellOf(shown, 0);
    EXPECT_TRUE(cell.extraLabel()->isHidden());
    EXPECT_TRUE(cell.confirmButton()->isHidden());
    EXPECT_TRUE(cell.rejectButton()->isHidden());
    EXPECT_EQ(cell.height(), SpeakerSidebarView::rowHeight);
}

// ---- Reloads --------------------------------------------------------------

TEST(SpeakerSidebarReloads, ANewSuggestionReloadsThatRowAloneAndMakesItTaller) {
    SpeakerSidebarFixture meeting;
    ShownSidebar shown;
    meeting.push(*shown.sidebar);
    ASSERT_EQ(cellOf(shown, 0).height(), 96);
    // Baseline for counting: the table asks for a cell each time a row is configured, so the
    // difference is the number of rows reloaded.
    const std::size_t asked = shown.sidebar->table().cellsAsked();
    const int secondTop = shown.sidebar->table().rectOfRow(1).top();

    meeting.soundsLikeGrace("S1");
    meeting.push(*shown.sidebar);
    // Not everything: row 0 is reloaded, and row 0 is also the one whose height changed. The
    // height goes from 96 to 124, so the next row starts 28 lower.
    EXPECT_EQ(shown.sidebar->lastReload(), (SpeakerSidebarReload{false, {0}, {0}}));
    EXPECT_EQ(shown.sidebar->table().cellsAsked(), asked + 1);
    EXPECT_EQ(cellOf(shown, 0).height(), 124);
    EXPECT_EQ(shown.sidebar->table().rectOfRow(1).top(), secondTop + 28) << "the rows below moved down";
    EXPECT_EQ(cellOf(shown, 0).extraLabel()->text().toStdString(), "Maybe Grace");

    // The same content pushed again must give an empty reload, or each refresh of the review would
    // configure cells for nothing.
    meeting.push(*shown.sidebar);
    EXPECT_EQ(shown.sidebar->lastReload(), SpeakerSidebarReload{});
    EXPECT_EQ(shown.sidebar->table().cellsAsked(), asked + 1) << "an equal update leaves the table alone";
}

TEST(SpeakerSidebarReloads, OrderPeopleRowCountAndPermissionReloadEverything) {
    // Each case changes one input of `update`, and each of them concerns more than one row's own
    // content: the order, the list of people in the fields, or whether editing is allowed.
    const SpeakerSidebarFixture meeting;
    struct Case {
        std::string name;
        std::function<void(std::vector<SpeakerSidebarRow>&, std::vector<SpeakerProfile>&, bool&)> change;
    };
    const Case cases[] = {
        {"speakers in another order",
         [](auto& rows, auto&, bool&) { std::swap(rows[0], rows[2]); }},
        {"a person more",
         [](auto&, auto& people, bool&) {
             people.push_back(testsupport::samplePerson("P4", "Mo", {}, testsupport::labelledSessionMade));
         }},
        {"a person renamed", [](auto&, auto& people, bool&) { people[1].displayName = "Gracie"; }},
        {"a speaker fewer", [](auto& rows, auto&, bool&) { rows.pop_back(); }},
        {"editing no longer allowed", [](auto&, auto&, bool& editable) { editable = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownSidebar shown;
        meeting.push(*shown.sidebar);
        std::vector<SpeakerSidebarRow> rows = meeting.rows();
        std::vector<SpeakerProfile> people = meeting.people();
        bool editable = true;
        c.change(rows, people, editable);
        // The count stays at 1, the same as in the first push, so the reload can only come from
        // the change under test.
        shown.sidebar->update(rows, people, editable, 1);
        EXPECT_TRUE(shown.sidebar->lastReload().all);
        EXPECT_EQ(shown.sidebar->rows(), rows);
        // The flag alone would not show that the cells were really configured again. The number of
        // entries follows the people, for example 4 after Mo is added, and each ordinal has moved
        // with its speaker.
        for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
            EXPECT_EQ(cellOf(shown, row).nameField()->count(), static_cast<int>(people.size()));
            EXPECT_EQ(cellOf(shown, row).ordinalLabel()->text().toStdString(),
                      std::to_string(rows[static_cast<std::size_t>(row)].speaker.ordinal));
        }
    }
}

// ---- Controls -------------------------------------------------------------

TEST(SpeakerSidebarControls, RowButtonsAndTheMergeMenuReportTheRowsSpeaker) {
    const SpeakerSidebarFixture meeting;
    ShownSidebar shown;
    meeting.push(*shown.sidebar);
    SpeakerCellView& cell = cellOf(shown, 1);
    QTest::mouseClick(cell.playButton(), Qt::LeftButton);
    QTest::mouseClick(cell.selfButton(), Qt::LeftButton);
    // The menu leaves out the row's own speaker, so for S2 it holds S1 and S3 in row order, and
    // item 1 is S3.
    const QList<QAction*> items = cell.mergePopUp()->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text().toStdString(), "1 \u00B7 " + shown.sidebar->rows()[0].speaker.label);
    items[1]->trigger();
    // In a merge the row's speaker is reported first and the one chosen from the menu second.
    EXPECT_EQ(shown.reported, (Reported{"play S2", "self S2", "merge S2 S3"}));
}

TEST(SpeakerSidebarControls, AMergeMenuIsBuiltAgainOnlyWhenTheOtherSpeakersChange) {
    SpeakerSidebarFixture meeting;
    ShownSidebar shown;
    meeting.push(*shown.sidebar);
    // Kept only to compare its identity. Row 0 is reloaded by the next push, but its menu lists S2
    // and S3, which have not changed, so the same object has to remain.
    QMenu* menu = cellOf(shown, 0).mergePopUp()->menu();
    meeting.soundsLikeGrace("S1");
    meeting.push(*shown.sidebar);
    EXPECT_EQ(cellOf(shown, 0).mergePopUp()->menu(), menu) << "the same other speakers";

    // A speaker renamed: every other row lists it under its new label.
    std::vector<SpeakerSidebarRow> rows = meeting.rows();
    // Only the label changes, not the name, because the label is what the menus of the other rows
    // show.
    rows[1].speaker.label = "Grace Hopper";
    shown.sidebar->update(rows, meeting.people(), true, 1);
    // Row 1 is reloaded for its own label and rows 0 and 2 for their menus. No row gains or loses
    // an extra line, so no height changes.
    EXPECT_EQ(shown.sidebar->lastReload(), (SpeakerSidebarReload{false, {0, 1, 2}, {}}));
    const QList<QAction*> items = cellOf(shown, 0).mergePopUp()->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text().toStdString(), "2 \u00B7 Grace Hopper");
}

TEST(SpeakerSidebarControls, ASingleSpeakerCannotBeMerged) {
    ShownSidebar shown;
    shown.sidebar->update({plainRow(numberedSpeaker(1))}, {}, true, 0);
    EXPECT_FALSE(cellOf(shown, 0).mergePopUp()->isEnabled());
    // The second update shows that the menu is enabled again as soon as there is another speaker
    // to merge with.
    shown.sidebar->update({plainRow(numberedSpeaker(1)), plainRow(numberedSpeaker(2))}, {}, true, 0);
    EXPECT_TRUE(cellOf(shown, 0).mergePopUp()->isEnabled());
}

TEST(SpeakerSidebarControls, WithoutEditingOnlyPlaySamplesStaysAvailable) {
    const SpeakerSidebarFixture meeting;
    ShownSidebar shown;
    std::vector<SpeakerSidebarRow> rows = meeting.rows();
    // Makes the play buttons differ between rows, so that a button following the editing
    // permission would be noticed.
    rows[2].canPlay = false;
    shown.sidebar->update(rows, meeting.people(), false, 1);
    EXPECT_FALSE(shown.sidebar->confirmAllButton()->isEnabled());
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        SpeakerCellView& cell = cellOf(shown, row);
        // Buttons that a row hides are checked too: in Qt the enabled state does not depend on
        // visibility.
        for (const QWidget* control : std::vector<const QWidget*>{cell.nameField(), cell.selfButton(), cell.mergePopUp(),
                                                                  cell.confirmButton(), cell.rejectButton()}) {
            EXPECT_FALSE(control->isEnabled()) << textOf(control);
        }
        EXPECT_EQ(cell.playButton()->isEnabled(), row != 2) << "Play samples follows whether clips can play";
    }
    // The same rows with editing allowed: the permission alone has to enable the controls again.
    shown.sidebar->update(rows, meeting.people(), true, 1);
    EXPECT_TRUE(shown.sidebar->confirmAllButton()->isEnabled());
    EXPECT_TRUE(cellOf(shown, 1).confirmButton()->isEnabled());
    EXPECT_TRUE(cellOf(shown, 1).nameField()->isEnabled());
}

TEST(SpeakerSidebarControls, TheUsersOwnSpeakerHasNoThisIsMeAndMergeTakesItsPlace) {
    SpeakerSidebarFixture meeting;
    meeting.session().state().people[0].isSelf = true;  // Ada, whom S1 is linked to
    ShownSidebar shown;
    meeting.push(*shown.sidebar);
    ASSERT_TRUE(shown.sidebar->rows()[0].isSelf);
    SpeakerCellView& self = cellOf(shown, 0);
    SpeakerCellView& other = cellOf(shown, 1);
    EXPECT_TRUE(self.selfButton()->isHidden());
    EXPECT_FALSE(other.selfButton()->isHidden());
    // The merge button of the user's own row starts where "This is me" stands in another row, so
    // hiding the button leaves no gap.
    EXPECT_EQ(self.mergePopUp()->x(), other.selfButton()->x());
    // `right()` of a `QRect` is the last pixel inside it, hence the 1, and then a gap of 4. A
    // button at x 100 that is 60 wide has `right()` 159, so Merge starts at 164.
    EXPECT_EQ(other.mergePopUp()->x(), other.selfButton()->geometry().right() + 1 + 4);
}

TEST(SpeakerSidebarControls, CellFramesFollowTheWidth) {
    const SpeakerSidebarFixture meeting;
    ShownSidebar shown;
    meeting.push(*shown.sidebar);
    // Row 1 has a suggestion, so its extra line and both of that line's buttons are laid out as
    // well.
    SpeakerCellView& cell = cellOf(shown, 1);
    const int width = cell.width();
    ASSERT_EQ(width, shown.sidebar->table().columnWidth());
    // At a width of 300 the field spans 20 to 240 and the talk time 244 to 296: a gap of 4 between
    // them and a margin of 4 at the right.
    EXPECT_EQ(cell.nameField()->geometry(), QRect(20, 4, width - 80, 24));
    EXPECT_EQ(cell.talkLabel()->geometry(), QRect(width - 56, 8, 52, 16));
    EXPECT_EQ(cell.previewLabel(1)->geometry(), QRect(22, 47, width - 26, 15));
    EXPECT_EQ(cell.playButton()->pos(), QPoint(18, 66));
    EXPECT_EQ(cell.rejectButton()->geometry().right() + 1, width - 4);
    EXPECT_EQ(cell.confirmButton()->geometry().right() + 1, cell.rejectButton()->x() - 4);
    // The label starts at 22 and gives way to the buttons. With Confirm at x 200 it is 170 wide
    // and ends at 192, 8 before the button.
    EXPECT_EQ(cell.extraLabel()->geometry(), QRect(22, 98, cell.confirmButton()->x() - 4 - 26, 16));
}

TEST(SpeakerSidebarControls, ControlsOfARowNoLongerShownReportNothing) {
    const SpeakerSidebarFixture meeting;
    ShownSidebar shown;
    meeting.push(*shown.sidebar);
    // Pointers are kept across the update on purpose, to reach cells that have left their rows but
    // still exist.
    const std::vector<SpeakerCellView*> before{&cellOf(shown, 0), &cellOf(shown, 1), &cellOf(shown, 2)};
    std::vector<SpeakerSidebarRow> fewer = meeting.rows();
    fewer.resize(1);
    shown.sidebar->update(fewer, meeting.people(), true, 1);
    ASSERT_EQ(shown.sidebar->cell(1), nullptr);
    // A cell kept for reuse, in no row now.
    SpeakerCellView* kept = before[0] != shown.sidebar->cell(0) ? before[0] : before[1];
    // The handlers are called directly, as a click cannot reach a cell out of view. They find the
    // speaker through the row of the control passed in; with no row there is no speaker to report.
    shown.sidebar->playSamples(kept->playButton());
    shown.sidebar->reject(kept->rejectButton());
    shown.sidebar->nameEntered(*kept->nameField());
    EXPECT_TRUE(shown.reported.empty());
    // Brings back all three rows, since the clicks below need the suggestion in row 1.
    meeting.push(*shown.sidebar);

    shown.sidebar->onReject = nullptr;
    shown.sidebar->onConfirm = nullptr;
    QTest::mouseClick(cellOf(shown, 1).rejectButton(), Qt::LeftButton);
    QTest::mouseClick(cellOf(shown, 1).confirmButton(), Qt::LeftButton);
    // The argument only has to be a control of the row, so the play button will do. It leads to a
    // row without a suggestion, where there is no person to confirm.
    shown.sidebar->confirmSuggestion(cellOf(shown, 0).playButton());  // S1 has no suggestion
    EXPECT_TRUE(shown.reported.empty()) << "unset callbacks are skipped";
}

TEST(SpeakerSidebarScreenshot, TheSidebarLooksAsStored) {
    // The stored picture: Tests/Fixtures/AurenApp/speakers-sidebar.png.
    SpeakerSidebarFixture meeting;
    // With this the picture shows both kinds of suggestion and an automatic name, so all three
    // rows have their extra line.
    meeting.soundsLikeGrace("S1");
    // The size is part of the stored picture; another width or height gives a different image.
    ShownSidebar shown(320, 440);
    meeting.push(*shown.sidebar);
    // Lets pending layout and painting finish before the window is grabbed.
    QCoreApplication::processEvents();
    apptests::expectLooksAsStored(shown.window->grab().toImage(), "speakers-sidebar");
}

}  // namespace SpeakerSidebarViewTests
}  // namespace auren
