/*
 * Drives a real TurnCellView through configure() and checks what a user would see or hear: layout,
 * time, speaker menu, colours, accessibility texts and two stored pictures. Rows come from
 * TurnFixture, are wrapped by contentOf() together with menu items and an optional hint, and are
 * handed to a view owned by Cell. Several tests configure the same view more than once, since what
 * survives from one paragraph to the next is part of what they check. The application has to exist
 * before a view is made, which Cell takes care of.
 */
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/Turns/TurnCellView.hpp"
#include "AurenApp/Review/Turns/TurnMenuChoices.hpp"
#include "AurenMeeting/Workspace/Review/Choices/AssignMenu.hpp"
#include "Review/Turns/TurnFixture.hpp"
#include "StoredScreenshot.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace TurnCellViewTests {

using apptests::TurnFixture;
using apptests::TurnRow;

// Tests depend on these IDs: S1 and S2 get menu items, while S7, used further down for a stranger,
// must stay absent here.
std::vector<ProjectedSpeaker> speakers() {
    return {ProjectedSpeaker({.id = "S1", .ordinal = 1, .name = "Ada", .label = "Ada"}),
            ProjectedSpeaker({.id = "S2", .ordinal = 2, .name = "Speaker 2", .label = "Speaker 2"})};
}

// Built anew on each call, so two calls give equal but separate items. The test that the menu is
// kept therefore shows that equal content is enough.
std::vector<AssignMenuItem> menu() { return AssignMenu::items(speakers(), {}, "Unknown"); }

// The default arguments describe the ordinary case: the plain menu, no hint, editing allowed.
// Items and hint are separate inputs, so a test that wants a hint item in the menu has to put it
// into the items itself.
TurnCellView::Content contentOf(const TurnRow& row, std::vector<AssignMenuItem> items = menu(),
                                std::optional<MeetingTurnHint> hint = std::nullopt, bool editable = true) {
    return TurnCellView::Content{row.paragraph, row.text, row.words, std::move(items), editable, std::move(hint)};
}

// Members are initialised in the order they are declared, so the application and the fixed look
// are set up before the view is constructed. Swapping the two fields would create a widget without
// an application, which Qt does not allow. The comma expression runs both calls and then yields
// true.
struct Cell {
    bool applicationMade = (apptests::testApplication(), apptests::useFixedLook(), true);
    std::unique_ptr<TurnCellView> view = std::make_unique<TurnCellView>();
};

TEST(TurnCellView, PutsTheTextBelowTheControlsUnder520PixelsAndBesideThemFrom520) {
    const TurnFixture standup(TurnFixture::standup());
    struct Case {
        int width;
        int height;
        QRect text;
    };
    // Below 520 the text starts at y 30 and loses 12 in width and 35 in height: 519 x 100 gives
    // 507 x 65. From 520 it starts at x 266 and loses 272 and 10, giving 248 x 90. The last two
    // cases reach the floors: 30 - 35 would be negative, so the height is 18, and 40 - 12 = 28 is
    // raised to 36.
    const std::vector<Case> cases{
        {519, 100, QRect(6, 30, 507, 65)},
        {520, 100, QRect(266, 5, 248, 90)},
        {300, 30, QRect(6, 30, 288, 18)},
        {40, 60, QRect(6, 30, 36, 25)},
    };
    for (const Case& c : cases) {
        Cell cell;
        cell.view->configure(contentOf(standup.rows.at(0)));
        cell.view->resize(c.width, c.height);
        cell.view->show();
        // Qt may hold back the resize event of a hidden widget until it is shown, so the geometry
        // is read only after the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cell.view.get()));
        EXPECT_EQ(cell.view->bodyText()->geometry(), c.text) << c.width << " x " << c.height;
        EXPECT_EQ(cell.view->timeButton()->geometry(), QRect(4, 4, 72, 20));
        EXPECT_EQ(cell.view->speakerPopUp()->geometry(), QRect(82, 2, 176, 22));
    }
}

TEST(TurnCellView, ShowsTheStartTimeAndSelectsTheParagraphsSpeaker) {
    const TurnFixture standup(TurnFixture::standup());
    Cell cell;
    cell.view->configure(contentOf(standup.rows.at(2)));
    // 01:02:05 is 3725 seconds, long enough to show the hours, and each part is padded to two
    // digits.
    EXPECT_EQ(cell.view->timeButton()->text(), QStringLiteral("01:02:05"));
    EXPECT_EQ(cell.view->timeButton()->toolTip(), QStringLiteral("Play from here"));
    ASSERT_NE(cell.view->selectedItem(), nullptr);
    EXPECT_EQ(cell.view->speakerPopUp()->text(), QStringLiteral("1 \u00B7 Ada"));

    TurnRow nobody = standup.rows.at(1);
    // The speaker is cleared on every turn of the paragraph, so no remaining turn can supply one.
    for (ProjectedTurn& turn : nobody.paragraph.turns) turn.speakerID.reset();
    cell.view->configure(contentOf(nobody));
    EXPECT_EQ(cell.view->speakerPopUp()->text(), QStringLiteral("Unknown"));

    TurnRow stranger = standup.rows.at(1);
    for (ProjectedTurn& turn : stranger.paragraph.turns) turn.speakerID = "S7";
    // This step builds on the previous one: S7 has no item, so the pop-up goes on showing the
    // "Unknown" chosen for the paragraph before.
    cell.view->configure(contentOf(stranger));
    EXPECT_EQ(cell.view->speakerPopUp()->text(), QStringLiteral("Unknown")) << "no item: the selection stays";
}

TEST(TurnCellView, KeepsItsMenuWhileTheItemsStayTheSame) {
    const TurnFixture standup(TurnFixture::standup());
    Cell cell;
    cell.view->configure(contentOf(standup.rows.at(0)));
    // QPointer becomes null when its menu is destroyed, so a new menu that happens to get the old
    // address cannot be mistaken for the old one.
    QPointer<QMenu> first = cell.view->speakerPopUp()->menu();
    ASSERT_TRUE(first);
    const QList<QAction*> items = first->actions();
    cell.view->configure(contentOf(standup.rows.at(1)));
    EXPECT_EQ(cell.view->speakerPopUp()->menu(), first.data());
    // The lists hold pointers, so equality here means the very same QAction objects, not just
    // equal titles.
    EXPECT_EQ(first->actions(), items) << "the items themselves are kept";

    std::vector<AssignMenuItem> renamed = menu();
    // Index 1 is the second speaker. One changed title is enough to need a new menu.
    renamed[1].title = "2 \u00B7 Bo";
    cell.view->configure(contentOf(standup.rows.at(1), renamed));
    EXPECT_NE(cell.view->speakerPopUp()->menu(), first.data());

    std::vector<AssignMenuItem> hinted = menu();
    const MeetingTurnHint hint{.turnID = "T3", .speakerID = "S1", .profileID = "P1", .name = "Ada"};
    QMenu* before = cell.view->speakerPopUp()->menu();
    std::vector<AssignMenuItem> withHint = AssignMenu::suggestion(hint, standup.rows.at(1).paragraph);
    // The hint goes in front of the renamed items, not a fresh menu(), so the suggestion is the
    // only difference from the items configured just before.
    withHint.insert(withHint.end(), renamed.begin(), renamed.end());
    cell.view->configure(contentOf(standup.rows.at(1), withHint));
    EXPECT_NE(cell.view->speakerPopUp()->menu(), before) << "a hint item is a change";
}

TEST(TurnCellView, GivesTheChosenItemsChoiceToTheList) {
    const TurnFixture standup(TurnFixture::standup());
    Cell cell;
    const MeetingTurnHint hint{.turnID = "T3", .speakerID = "S1", .profileID = "P1", .name = "Ada"};
    std::vector<AssignMenuItem> items = AssignMenu::suggestion(hint, standup.rows.at(1).paragraph);
    const std::vector<AssignMenuItem> rest = menu();
    items.insert(items.end(), rest.begin(), rest.end());
    cell.view->configure(contentOf(standup.rows.at(1), items, hint));
    std::vector<std::string> chosen;
    // One callback serves all items; the kind of choice is read from the action's data. Both
    // decoders are tried on each action, so the two entries expected below also prove that neither
    // accepts the other's data.
    cell.view->onSpeakerChosen = [&](QAction* item) {
        if (auto hintChoice = TurnMenuChoices::hintChoice(item->data())) chosen.push_back("hint " + hintChoice->turnID);
        if (auto assign = TurnMenuChoices::assignChoice(item->data())) {
            chosen.push_back(assign->kind == AssignChoice::Kind(ReviewAssignTarget::unknown()) ? "unknown" : "other");
        }
    };
    const QList<QAction*> actions = cell.view->speakerPopUp()->menu()->actions();
    // An assertion that ends the test, because the fixed indexes 0 and 5 below are valid, and mean
    // the hint and "unknown", only with these seven actions.
    ASSERT_EQ(actions.size(), 7);  // hint, line, 2 speakers, line, unknown, new
    EXPECT_EQ(actions[0]->toolTip().toStdString(), AssignMenu::suggestionHelp(hint, standup.rows.at(1).paragraph));
    actions[0]->trigger();
    actions[5]->trigger();
    // trigger() reaches the callback before it returns, so the choices are complete here without
    // running the event loop. "T3" comes from the hint, not from the row.
    EXPECT_EQ(chosen, (std::vector<std::string>{"hint T3", "unknown"}));
    EXPECT_EQ(cell.view->speakerPopUp()->text(), QStringLiteral("Unknown"));
}

TEST(TurnCellView, LocksThePopUpAndTheRevertsOfAParagraphThatCannotBeEdited) {
    const TurnFixture standup(TurnFixture::standup());
    Cell cell;
    cell.view->configure(contentOf(standup.rows.at(0), menu(), std::nullopt, false));
    EXPECT_FALSE(cell.view->speakerPopUp()->isEnabled());
    EXPECT_FALSE(cell.view->bodyText()->canRevertFix);
    // Configuring the same view again with an editable paragraph has to lift both locks; neither
    // may stick to a reused cell.
    cell.view->configure(contentOf(standup.rows.at(0)));
    EXPECT_TRUE(cell.view->speakerPopUp()->isEnabled());
    EXPECT_TRUE(cell.view->bodyText()->canRevertFix);
}

TEST(TurnCellView, ColoursItsTextForTheRowsBackground) {
    const TurnFixture standup(TurnFixture::standup());
    Cell cell;
    cell.view->configure(contentOf(standup.rows.at(0)));
    const QPalette palette = cell.view->palette();
    EXPECT_EQ(cell.view->bodyText()->textColorShown(), palette.color(QPalette::WindowText));
    // The style belongs to the row and is set apart from the content. It has to recolour text that
    // is already shown, and the next configure() must not reset it.
    cell.view->setBackgroundStyle(TurnCellView::BackgroundStyle::emphasized);
    EXPECT_EQ(cell.view->bodyText()->textColorShown(), palette.color(QPalette::HighlightedText));
    cell.view->configure(contentOf(standup.rows.at(1)));
    EXPECT_EQ(cell.view->bodyText()->textColorShown(), palette.color(QPalette::HighlightedText))
        << "a new paragraph keeps the selected row's colour";
}

TEST(TurnCellView, NamesTheSpeakersDoubt) {
    const ProjectedTurn sure{.id = "A", .speakerID = "S1"};
    const ProjectedTurn doubtful{.id = "B", .speakerID = "S1", .uncertain = true};
    const ProjectedTurn overlapping{.id = "C", .speakerID = "S1", .overlap = true, .uncertain = true};
    const ProjectedTurn nobody{.id = "D", .uncertain = true};
    struct Case {
        std::string name;
        ReviewParagraph paragraph;
        std::optional<std::string> excluding;
        std::optional<std::string> word;
        std::optional<std::string> help;
    };
    // Overlap wins over plain uncertainty, even if only one of the turns has it. The excluded ID
    // takes that turn out before judging: without B only the sure turn is left, so there is no
    // word and no help. A missing speaker keeps the word "uncertain" and changes only the help, so
    // the two functions must agree on when they return nothing.
    const std::vector<Case> cases{
        {"no doubt", {{sure}}, std::nullopt, std::nullopt, std::nullopt},
        {"only the excluded turn", {{sure, doubtful}}, "B", std::nullopt, std::nullopt},
        {"one overlapping of two", {{doubtful, overlapping}}, std::nullopt, "overlap",
         "Someone else spoke at the same time."},
        {"no speaker", {{nobody}}, std::nullopt, "uncertain", "No speaker was found for this text."},
        {"a speaker", {{sure, doubtful}}, std::nullopt, "uncertain", "The speaker is uncertain here."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TurnCellView::uncertainty(c.paragraph, c.excluding), c.word) << c.name;
        EXPECT_EQ(TurnCellView::uncertaintyHelp(c.paragraph, c.excluding), c.help) << c.name;
    }
}

TEST(TurnCellView, DescribesTheDoubtAndTheHintToAccessibility) {
    std::vector<testsupport::SpokenTurn> turns = TurnFixture::standup();
    turns[0].score = 0.3;  // Ada's first turn doubtful: the hinted one
    const TurnFixture hinted(turns);
    // The hint names T1, the turn made doubtful above. The pop-up is then expected to say "sounds
    // like Cy" and not "uncertain": the hint stands in for the doubt of its own turn.
    const MeetingTurnHint hint{.turnID = "T1", .speakerID = "S3", .profileID = "P1", .name = "Cy"};
    Cell cell;
    cell.view->configure(contentOf(hinted.rows.at(0), menu(), hint));
    EXPECT_EQ(cell.view->speakerPopUp()->accessibleName(), QStringLiteral("Speaker, sounds like Cy"));
    EXPECT_EQ(cell.view->speakerPopUp()->toolTip().toStdString(),
              AssignMenu::suggestionHelp(hint, hinted.rows.at(0).paragraph));

    turns[1].overlap = true;  // now Ada's second turn is overlapped, and so doubtful too
    const TurnFixture twoDoubts(turns);
    // The hint is left out here, and the row now has two doubtful turns, one of them overlapped.
    // The pop-up names the overlap, and its tool tip changes from the suggestion's help to the
    // overlap's.
    cell.view->configure(contentOf(twoDoubts.rows.at(0)));
    EXPECT_EQ(cell.view->speakerPopUp()->accessibleName(), QStringLiteral("Speaker, overlap"));
    EXPECT_EQ(cell.view->speakerPopUp()->toolTip(), QStringLiteral("Someone else spoke at the same time."));
    EXPECT_EQ(cell.view->speakerPopUp()->accessibleDescription(), cell.view->speakerPopUp()->toolTip());
}

// A cell `width` wide and as tall as its row, drawn with Ada's first row
// playing at "Kubernetes", fixed earlier from what was heard.
QImage drawnCell(int width) {
    std::vector<testsupport::SpokenTurn> turns = TurnFixture::standup();
    turns[1].score = 0.3;
    const TurnFixture standup(turns);
    TurnRow row = standup.rows.at(0);
    // Index 3 must match the setPlayingWord(3) call below, so that one word carries both the fix
    // and the playing mark. The row is a copy, and it has to be changed before configure() passes
    // its words to the view.
    row.words[3].fix = apptests::turnFixOf(3, 4, "cooper netties", TranscriptWordFixKind::term);
    Cell cell;
    cell.view->configure(contentOf(row));
    // Repeats the view's own width rule, so both must change together: 519 gives 519 - 4 - 4 - 4 =
    // 507 and 520 gives 520 - 264 - 4 - 4 = 248, the widths the layout test expects. The floor of
    // 40 less 4 is the 36 seen there for a very narrow cell.
    const double textWidth = std::max(width - (width < 520 ? 4 : 264) - 4, 40) - 4;
    const int measured = static_cast<int>(std::ceil(TurnTextView::heightOf(row.text, textWidth)));
    // Adds back what the layout takes away, 30 + 5 below the controls or 5 + 5 beside them, so the
    // text gets its measured height, rounded up to whole pixels. Short text still yields a row of
    // 28.
    const int height = std::max(28, measured + (width < 520 ? 30 : 5) + 5);
    cell.view->resize(width, height);
    cell.view->setPlayingTurn(true);
    cell.view->bodyText()->setPlayingWord(3);
    cell.view->show();
    // An EXPECT and not an ASSERT, because GoogleTest's fatal assertions return without a value
    // and this function returns an image.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(cell.view.get()));
    QCoreApplication::processEvents();
    return cell.view->grab().toImage();
}

// 519 is the widest cell that still has its text below the controls; together with 520 it pins the
// switch between the two layouts.
TEST(TurnCellViewScreenshot, ANarrowRowLooksAsStored) {
    // The stored picture: Tests/Fixtures/AurenApp/turn-cell-519.png.
    apptests::expectLooksAsStored(drawnCell(519), "turn-cell-519");
}

// One pixel wider, yet the text narrows from 507 to 248 pixels, so its lines may break elsewhere
// and the picture's height may differ too.
TEST(TurnCellViewScreenshot, AWideRowLooksAsStored) {
    // The stored picture: Tests/Fixtures/AurenApp/turn-cell-520.png.
    apptests::expectLooksAsStored(drawnCell(520), "turn-cell-520");
}

}  // namespace TurnCellViewTests
}  // namespace auren
