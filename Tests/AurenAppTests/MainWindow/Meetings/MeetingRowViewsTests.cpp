/*
 * Checks what a meeting row says and how it looks, from the strings made out of a saved meeting to
 * the widgets, the group heading and a stored picture. Small builders make the inputs:
 * progressOf() for the bar, savedMeeting() and summarised() for the content, rowWithBadges() for
 * the row view. The MeetingRowContent tests compare strings only, while the widget tests call
 * testApplication() first because a QWidget needs a QApplication. Many widgets are tested without
 * being shown, so those checks ask isHidden(), since isVisible() is false for a child of an
 * unshown window.
 */
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Meetings/MeetingBadgeView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellLabel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellReuse.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellDelegate.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingProgressView.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingRowContent.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowIndicators.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingTableModel.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingWorkState.hpp"
#include "AurenCore/Dictation/HistoryDay.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingListFormat.hpp"
#include "StoredScreenshot.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace MeetingRowViewsTests {

using Kind = MeetingListBadge::Kind;

// The last field is fixed to "working"; none of the expected captions or tooltips contain it, so
// the views build their text from the stage, track and fraction.
PostProcessingProgress progressOf(const PostProcessingStage& stage, std::optional<std::string> track,
                                  std::optional<double> fraction) {
    return PostProcessingProgress{stage, std::move(track), fraction, "working"};
}

// ---- The progress view ----

TEST(MeetingProgressView, CaptionsToolTipAndBarFollowTheFraction) {
    apptests::testApplication();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        PostProcessingProgress progress;
        std::string compact;
        std::string full;
        std::string toolTip;
        // The bar's value out of its steps; none for the busy bar.
        std::optional<int> value;
    };
    const std::string echo = "Removing echo (microphone)";
    // The fraction is held within 0 to 1, then gives a whole percent rounded down and a bar value
    // in thousandths: 0.426 is 42% and 426, 0.999 is 99% and 999, -0.2 is 0% and 1.7 is 100%. NaN
    // counts as no fraction. The track is named for echo and speakers, but "mic" adds nothing to
    // "Transcribing".
    const std::vector<Case> cases{
        {"echo on the microphone", progressOf(PostProcessingStage::echo, "mic", 0.426), "42%", echo + " \u00B7 42%",
         echo + ": 42%", 426},
        {"not a number", progressOf(PostProcessingStage::echo, "mic", nan), "", echo, echo + ": in progress",
         std::nullopt},
        {"no fraction", progressOf(PostProcessingStage::deepTranscription, "mic", std::nullopt), "", "Transcribing",
         "Transcribing: in progress", std::nullopt},
        {"below zero", progressOf(PostProcessingStage::render, std::nullopt, -0.2), "0%", "Preparing audio \u00B7 0%",
         "Preparing audio: 0%", 0},
        {"above one", progressOf(PostProcessingStage::render, std::nullopt, 1.7), "100%",
         "Preparing audio \u00B7 100%", "Preparing audio: 100%", MeetingProgressView::barSteps},
        {"rounded down", progressOf(PostProcessingStage::diarize, "system", 0.999), "99%",
         "Identifying speakers (computer audio) \u00B7 99%", "Identifying speakers (computer audio): 99%", 999},
    };
    // The flag picks the layout: the compact view's caption is the percentage alone, empty when no
    // fraction is known, and the full one also names the stage. The tooltip is the same for both.
    MeetingProgressView compact(true);
    MeetingProgressView full(false);
    EXPECT_TRUE(compact.isHidden()) << "a new view starts hidden";
    EXPECT_EQ(compact.indicator()->width(), MeetingProgressView::compactBarWidth);
    EXPECT_EQ(full.indicator()->width(), MeetingProgressView::fullBarWidth);
    // Both views run through all cases in turn, so each case also checks that nothing stays from
    // the one before: "not a number" has to clear the 42% and turn the bar busy, and "below zero"
    // has to bring back the range after a busy bar.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        compact.show(test.progress);
        full.show(test.progress);
        for (MeetingProgressView* view : {&compact, &full}) {
            EXPECT_FALSE(view->isHidden());
            EXPECT_EQ(view->toolTip().toStdString(), test.toolTip);
            EXPECT_EQ(view->indicator()->accessibleName().toStdString(), test.toolTip);
            EXPECT_EQ(view->animating(), !test.value.has_value());
            if (test.value) {
                EXPECT_EQ(view->indicator()->minimum(), 0);
                EXPECT_EQ(view->indicator()->maximum(), MeetingProgressView::barSteps);
                EXPECT_EQ(view->indicator()->value(), *test.value);
            } else {
                EXPECT_EQ(view->indicator()->minimum(), 0) << "Qt's busy bar";
                EXPECT_EQ(view->indicator()->maximum(), 0) << "Qt's busy bar";
            }
        }
        EXPECT_EQ(compact.caption()->text().toStdString(), test.compact);
        EXPECT_EQ(full.caption()->text().toStdString(), test.full);
    }
}

// Two kinds of "none" differ here: progress without a fraction keeps the view shown with a busy
// bar, while no progress at all hides the view and ends the animation.
TEST(MeetingProgressView, WithoutProgressTheViewHidesAndStopsTheBusyBar) {
    apptests::testApplication();
    MeetingProgressView view(false);
    view.show(progressOf(PostProcessingStage::echo, "mic", std::nullopt));
    ASSERT_TRUE(view.animating());
    view.show(std::nullopt);
    EXPECT_TRUE(view.isHidden());
    EXPECT_FALSE(view.animating());
    EXPECT_EQ(view.caption()->text().toStdString(), "Removing echo (microphone)") << "the caption keeps its text";

    // Known, then unknown, then known again.
    view.show(progressOf(PostProcessingStage::echo, "mic", 0.5));
    EXPECT_FALSE(view.animating());
    view.show(progressOf(PostProcessingStage::echo, "mic", std::nullopt));
    EXPECT_TRUE(view.animating());
    view.show(progressOf(PostProcessingStage::echo, "mic", 0.25));
    EXPECT_FALSE(view.animating());
    // 0.25 of the 1000 steps, after the bar's range went to 0 to 0 for the busy state and back.
    EXPECT_EQ(view.indicator()->value(), 250);
}

// ---- What a row says ----

const std::string rowID = "00000000-0000-4000-8000-0000000000A1";

// A saved meeting of 10 June 2026, 10:00 UTC.
SessionSummary savedMeeting(double seconds) {
    SessionSummary meeting;
    meeting.id = rowID;
    meeting.name = "Design review";
    meeting.state = SessionState::complete;
    meeting.createdAt = dateFromUnixSeconds(1'781'085'600);
    meeting.savedSeconds = seconds;
    meeting.bytes = 12'000'000;
    return meeting;
}

// Works on its own copy, so the caller's meeting stays without a summary. Meeting and record carry
// the same transcript ID, which ties the summary to the transcript the meeting has.
SessionSummary summarised(SessionSummary meeting, const std::string& text) {
    meeting.transcriptID = "t1";
    MeetingSummaryRecord record;
    record.transcriptID = "t1";
    record.summary = text;
    meeting.generatedSummary = record;
    return meeting;
}

// Fixed surroundings for MeetingRowContent. of() and detail() use the same now, calendar and
// locale, so an expected detail line is formatted just like the one in the row, whatever calendar
// currentCalendar() returns.
struct Texts {
    std::unique_ptr<icu::Calendar> calendar = HistoryDay::currentCalendar();
    icu::Locale locale = icu::Locale::getUS();
    // 12:00 UTC on the day of savedMeeting(), two hours after it was created.
    Date now = dateFromUnixSeconds(1'781'092'800);
    MeetingWorkState work;

    MeetingRowContent of(const SessionSummary& meeting, const std::vector<std::string>& people, bool twoLines) {
        return MeetingRowContent::of(MeetingRowContent::Request{
            .summary = meeting,
            .people = people,
            .now = now,
            .isLive = false,
            .livePhase = std::nullopt,
            .work = work,
            .twoLines = twoLines,
            .calendar = *calendar,
            .locale = locale,
        });
    }
    std::string detail(const SessionSummary& meeting, const std::vector<std::string>& people) {
        return MeetingListFormat::detailLine(meeting, people, now, *calendar, locale);
    }
};

TEST(MeetingRowContent, TheNarrowLayoutsSecondLineIsTheDurationAndTheFirstDescription) {
    Texts texts;
    // Taken from the formatter, so these cases test how the line is put together and not how 754
    // seconds are worded.
    const std::string duration = MeetingListFormat::duration(754);
    struct Case {
        std::string name;
        SessionSummary meeting;
        std::vector<std::string> people;
        std::optional<std::string> secondLine;
    };
    // The second line joins the duration and the first description line with a middle dot and
    // leaves out what is missing. 0.6 seconds gives no duration, so with nobody named there is no
    // line at all, and 0 seconds with two people gives just "Ann and Bo".
    const std::vector<Case> cases{
        {"under a second, no summary, nobody", savedMeeting(0.6), {}, std::nullopt},
        {"duration only", savedMeeting(754), {}, duration},
        {"people only", savedMeeting(0), {"Ann", "Bo"}, "Ann and Bo"},
        {"duration and people", savedMeeting(754), {"Ann"}, duration + " \u00B7 Ann"},
        {"the summary comes before the people", summarised(savedMeeting(754), "Budget agreed."), {"Ann"},
         duration + " \u00B7 Budget agreed."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(texts.of(test.meeting, test.people, true).secondLine, test.secondLine);
        EXPECT_EQ(texts.of(test.meeting, test.people, false).secondLine, std::nullopt) << "the wide layout";
    }
    // Both descriptions are listed, summary first. The second line takes only the first of them,
    // which is why Ann is not in the last case above.
    EXPECT_EQ(MeetingRowContent::descriptionLines(summarised(savedMeeting(1), "Budget agreed."), {"Ann"}, texts.work),
              (std::vector<std::string>{"Budget agreed.", "Ann"}));
    EXPECT_TRUE(MeetingRowContent::descriptionLines(savedMeeting(1), {}, texts.work).empty());
}

// The wide layout's tooltip is the state tip alone, so it serves as the expected tail of the
// narrow one. In front of it come the detail line and the summary, each followed by a blank line.
TEST(MeetingRowContent, TheNarrowToolTipHeadsTheStateTipWithTheDetailAndTheSummary) {
    Texts texts;
    const SessionSummary meeting = summarised(savedMeeting(754), "Budget agreed.");
    const auto wide = texts.of(meeting, {"Ann"}, false);
    const auto narrow = texts.of(meeting, {"Ann"}, true);
    EXPECT_EQ(narrow.toolTip, texts.detail(meeting, {"Ann"}) + "\n\nBudget agreed.\n\n" + wide.toolTip);
    EXPECT_EQ(wide.detail, texts.detail(meeting, {"Ann"}));
    EXPECT_EQ(wide.summary, "Budget agreed.");
    // Without a summary its blank line goes too: one gap remains between the detail and the state
    // tip, not two.
    const auto plain = texts.of(savedMeeting(754), {}, true);
    const std::string stateTip = texts.of(savedMeeting(754), {}, false).toolTip;
    EXPECT_EQ(plain.toolTip, texts.detail(savedMeeting(754), {}) + "\n\n" + stateTip);
}

// Parts are joined with ". " and the badges among themselves with ", ". Missing parts leave no
// separator behind, so title and detail alone end at "12 min". The full stop at the end of the
// long label belongs to the summary's own text.
TEST(MeetingRowContent, TheAccessibilityLabelReadsTitleDetailBadgesAndSummary) {
    MeetingRowContent content;
    content.title = "Design review";
    content.detail = "10:00 AM \u00B7 12 min";
    EXPECT_EQ(content.accessibilityLabel(), "Design review. 10:00 AM \u00B7 12 min");
    content.badges = {{"Audio only", Kind::note}, {"Speaker labels failed", Kind::warning}};
    content.summary = "Budget agreed.";
    EXPECT_EQ(content.accessibilityLabel(),
              "Design review. 10:00 AM \u00B7 12 min. Audio only, Speaker labels failed. Budget agreed.");
}

// ---- The row view ----

MeetingRowView::Content rowWithBadges(std::optional<PostProcessingProgress> progress) {
    // One badge of each kind in a fixed order, live, warning, note, which the tests rely on when
    // they index the badges by 0, 1 and 2. No summary is set, so the accessible name ends with the
    // badges.
    MeetingRowView::Content content;
    content.title = "Design review";
    content.detail = "10:00 AM \u00B7 12 min";
    content.toolTip = "Saved";
    content.badges = {{"\u25CF Recording", Kind::live}, {"Speaker labels failed", Kind::warning},
                      {"Audio only", Kind::note}};
    content.progress = std::move(progress);
    return content;
}

// Turns the strip into a list of words in its shown order, so one comparison covers order, count
// and type. A widget of another type becomes "(other)" and makes the comparison fail instead of
// being passed over.
std::vector<std::string> stripTexts(const MeetingRowView& row) {
    std::vector<std::string> texts;
    for (QWidget* view : row.badges()->arranged()) {
        if (auto* badge = dynamic_cast<MeetingBadgeView*>(view)) {
            texts.push_back(badge->text().toStdString());
        } else if (dynamic_cast<MeetingProgressView*>(view) != nullptr) {
            texts.emplace_back("(progress)");
        } else {
            texts.emplace_back("(other)");
        }
    }
    return texts;
}

TEST(MeetingRowView, TheStripShowsTheBadgesInOrderThenTheProgress) {
    apptests::testApplication();
    MeetingRowView row("meeting.name", nullptr);
    row.show(rowWithBadges(progressOf(PostProcessingStage::echo, "mic", 0.426)));
    EXPECT_EQ(stripTexts(row), (std::vector<std::string>{"\u25CF Recording", "Speaker labels failed", "Audio only",
                                                         "(progress)"}));
    EXPECT_FALSE(row.badges()->progress()->isHidden());
    EXPECT_EQ(row.badges()->progress()->caption()->text().toStdString(), "42%");
    EXPECT_EQ(row.title()->text().toStdString(), "Design review");
    EXPECT_EQ(row.toolTip().toStdString(), "Saved");
    EXPECT_EQ(row.accessibleName().toStdString(),
              "Design review. 10:00 AM \u00B7 12 min. \u25CF Recording, Speaker labels failed, Audio only");
    const auto badges = row.badges()->badges();
    ASSERT_EQ(badges.size(), 3U);
    EXPECT_EQ(badges[1]->kind(), Kind::warning);
    EXPECT_EQ(badges[1]->toolTip().toStdString(), "Speaker labels failed");
    EXPECT_EQ(badges[1]->accessibleName().toStdString(), "Speaker labels failed");
    // The qualified call asks QLabel's own sizeHint() and goes past the badge's override, so 14
    // and 2 are the width and height the badge adds around its text in total.
    EXPECT_EQ(badges[1]->sizeHint(), badges[1]->QLabel::sizeHint() + QSize(14, 2));

    row.show(rowWithBadges(std::nullopt));
    EXPECT_EQ(stripTexts(row), (std::vector<std::string>{"\u25CF Recording", "Speaker labels failed", "Audio only"}))
        << "shown again without progress, the bar is gone and no badge is doubled";
    EXPECT_TRUE(row.badges()->progress()->isHidden());
    int kept = 0;
    // findChildren() also finds widgets that are no longer arranged. Old badges that were merely
    // hidden, or left waiting for a later deletion, would make the count 6.
    for (QWidget* child : row.badges()->findChildren<QWidget*>()) {
        if (dynamic_cast<MeetingBadgeView*>(child) != nullptr) ++kept;
    }
    EXPECT_EQ(kept, 3) << "the old badges are gone";
}

TEST(MeetingRowView, TheSecondLineShowsOnlyWithText) {
    apptests::testApplication();
    MeetingRowView row("meeting.name", nullptr);
    struct Case {
        std::optional<std::string> secondLine;
        bool shown;
    };
    for (const auto& test : std::vector<Case>{{"12 min \u00B7 Ann", true}, {"", false}, {std::nullopt, false}}) {
        SCOPED_TRACE(test.secondLine.value_or("(none)"));
        MeetingRowView::Content content;
        content.title = "Standup";
        content.secondLine = test.secondLine;
        row.show(content);
        EXPECT_EQ(!row.secondLine()->isHidden(), test.shown);
        EXPECT_EQ(row.secondLine()->text().toStdString(), test.secondLine.value_or(""));
    }
}

TEST(MeetingRowView, ASelectedRowDrawsItsBadgesWhiteAndDeselectedInTheirKindsColour) {
    apptests::testApplication();
    MeetingRowView row("meeting.name", nullptr);
    row.show(rowWithBadges(std::nullopt));
    // Returns plain values, not the badge, so the look can still be compared after a later show()
    // has replaced the badge widgets.
    const auto kindColour = [&](MeetingBadgeView* badge) {
        return std::pair(badge->colour().name().toStdString(), badge->fillColour().alphaF());
    };
    const auto before = row.badges()->badges();
    EXPECT_EQ(before[0]->colour(), QColor(255, 59, 48));
    EXPECT_EQ(before[1]->colour(), QColor(255, 149, 0));
    EXPECT_EQ(before[2]->colour(), before[2]->palette().color(QPalette::PlaceholderText));
    const auto first = kindColour(before[0]);
    // The tolerance takes up the rounding of the stored alpha. A selected badge has the stronger
    // fill, 0.22 instead of 0.16.
    EXPECT_NEAR(first.second, 0.16, 0.01);

    row.setEmphasized(true);
    for (MeetingBadgeView* badge : row.badges()->badges()) {
        EXPECT_TRUE(badge->emphasized());
        EXPECT_EQ(badge->colour(), QColor(Qt::white));
        EXPECT_NEAR(badge->fillColour().alphaF(), 0.22, 0.01);
    }
    EXPECT_TRUE(row.secondLine()->emphasized());
    // The selected state has to be kept by the row itself: badges made by a later show() would
    // otherwise appear in their kind's colour on the selected background.
    row.show(rowWithBadges(std::nullopt));
    EXPECT_TRUE(row.badges()->badges()[0]->emphasized()) << "new badges take the row's selected look";

    row.setEmphasized(false);
    // The badges are fetched again because the pointers in before may be stale after the second
    // show().
    EXPECT_EQ(kindColour(row.badges()->badges()[0]), first);
    EXPECT_FALSE(row.secondLine()->emphasized());
}

TEST(MeetingRowView, TheTitlesTextReachesFourPixelsPastItsWidth) {
    apptests::testApplication();
    MeetingRowView row("meeting.name", nullptr);
    MeetingRowView::Content content;
    content.title = "Standup";
    row.show(content);
    row.resize(400, 30);
    // MeetingRowView has a show() that takes content and hides QWidget's, so the cast is needed to
    // show the widget itself.
    static_cast<QWidget&>(row).show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    const MeetingCellLabel& title = *row.title();
    const int textWidth = title.fontMetrics().horizontalAdvance(title.text());
    // The room of more than 10 pixels puts the point at textWidth + 5 inside the label but outside
    // the text. In a tighter label that case could not tell the text's width from the label's.
    ASSERT_GT(title.width(), textWidth + 10) << "the title field is wider than its text";
    // The cases are in the title's coordinates, while titleTextContains() takes the row's, so each
    // point is mapped first.
    const auto at = [&](int x, int y) { return row.titleTextContains(title.mapTo(&row, QPoint(x, y))); };
    struct Case {
        int x;
        int y;
        bool inside;
    };
    // The area runs from 0 to the text's width plus 4 and from 0 to the label's height, edges
    // included. With a text 50 pixels wide, x = 54 is inside and x = 55 outside, although the
    // label goes on.
    const std::vector<Case> cases{{0, 0, true},
                                  {textWidth / 2, title.height() / 2, true},
                                  {textWidth + 4, title.height(), true},
                                  {textWidth + 5, title.height() / 2, false},
                                  {-1, title.height() / 2, false},
                                  {textWidth / 2, title.height() + 1, false},
                                  {textWidth / 2, -1, false}};
    for (const auto& test : cases) EXPECT_EQ(at(test.x, test.y), test.inside) << test.x << "," << test.y;

    row.beginRenaming("Standup", "Standup", [](const std::string&) {}, [] {});
    EXPECT_FALSE(at(textWidth / 2, title.height() / 2)) << "false while renaming";
    row.endRenaming();
    EXPECT_TRUE(at(textWidth / 2, title.height() / 2));
}

TEST(MeetingRowView, RenamingTakesTheTitleLinesPlaceAndEndingRestoresIt) {
    apptests::testApplication();
    MeetingRowView row("meeting.name", nullptr);
    row.show(rowWithBadges(std::nullopt));
    // One counter for both closures is enough, since neither may run: endRenaming() only closes
    // the editor, unlike Return or Escape, which report a result.
    int calls = 0;
    row.beginRenaming("Design review", "Meeting 10 June", [&](const std::string&) { ++calls; }, [&] { ++calls; });
    EXPECT_TRUE(row.renaming());
    EXPECT_FALSE(row.editor()->isHidden());
    EXPECT_TRUE(row.title()->isHidden());
    EXPECT_TRUE(row.badges()->isHidden());
    EXPECT_TRUE(row.spacer()->isHidden());
    EXPECT_EQ(row.editor()->text().toStdString(), "Design review");
    EXPECT_EQ(row.editor()->placeholderText().toStdString(), "Meeting 10 June");
    // The whole name starts out selected, so the first key typed replaces it.
    EXPECT_EQ(row.editor()->selectedText().toStdString(), "Design review");
    EXPECT_EQ(row.editor()->accessibleName().toStdString(), "Meeting name");
    EXPECT_EQ(row.editor()->toolTip().toStdString(),
              "Return saves the name, Escape cancels. Leave it empty to use the title the local model wrote.");
    row.endRenaming();
    EXPECT_FALSE(row.renaming());
    EXPECT_TRUE(row.editor()->isHidden());
    EXPECT_FALSE(row.title()->isHidden());
    EXPECT_FALSE(row.badges()->isHidden());
    EXPECT_EQ(calls, 0) << "closing the editor calls neither closure";
}

// A model reset takes the row out of its cell while its editor is open. The half typed name must
// not be committed then, because the row may next show another meeting; the rename ends with
// exactly one "cancel".
TEST(MeetingRowView, AReusedRowCancelsItsOpenRename) {
    apptests::testApplication();
    MeetingTableModel model;
    QTableView table;
    table.setModel(&model);
    table.setItemDelegate(new MeetingCellReuse(table));
    model.reset({MeetingTableModel::Line{false, "Standup", "", "", "", "", {}, {}, {}, {}}});
    const MeetingGridColumn name{MeetingGridColumn::name};
    auto* row = name.cell<MeetingRowView>(table);
    table.setIndexWidget(model.index(0, name.index()), row);
    std::vector<std::string> calls;
    row->beginRenaming("Standup", "", [&](const std::string& text) { calls.push_back("commit " + text); },
                       [&] { calls.emplace_back("cancel"); });
    row->editor()->setText(QStringLiteral("Half typed"));
    model.reset({MeetingTableModel::Line{false, "Other", "", "", "", "", {}, {}, {}, {}}});
    EXPECT_EQ(calls, (std::vector<std::string>{"cancel"}));
    // The table hands out the same row object again, kept through the reset, so an editor left
    // open would show up in the next meeting's cell.
    auto* reused = name.cell<MeetingRowView>(table);
    ASSERT_EQ(reused, row);
    EXPECT_FALSE(reused->renaming());
    EXPECT_EQ(calls.size(), 1U) << "taking the row again calls nothing more";
}

TEST(MeetingCellDelegate, AGroupHeadingIsItsRowsTextDrawnWithoutAWidget) {
    apptests::testApplication();
    MeetingTableModel model;
    QTableView table;
    table.setModel(&model);
    table.setItemDelegate(new MeetingCellDelegate(table));
    model.reset({MeetingTableModel::Line{true, "Today", "", "", "", "", {}, {}, {}, {}},
                 MeetingTableModel::Line{false, "Standup", "9:00 AM", "", "", "", {}, {}, {}, {}}});
    const QModelIndex group = model.index(0, 0);
    EXPECT_TRUE(group.data(MeetingTableModel::groupRole).toBool());
    EXPECT_FALSE(model.index(1, 0).data(MeetingTableModel::groupRole).toBool());
    EXPECT_EQ(group.data(Qt::DisplayRole).toString().toStdString(), "Today");
    EXPECT_EQ(group.data(Qt::AccessibleTextRole).toString().toStdString(), "Today");
    // A heading stands for no meeting, so it can't be selected, unlike an ordinary item with Qt's
    // default flags.
    EXPECT_FALSE(model.flags(group).testFlag(Qt::ItemIsSelectable));
    EXPECT_EQ(table.indexWidget(group), nullptr);
    QStyleOptionViewItem option;
    option.widget = &table;
    const QFont heading = MeetingCellDelegate::groupFont(table.font());
    // The heading's height is that of its font alone, with no padding added by the delegate. The
    // font is derived from the table's, so the height follows it.
    EXPECT_EQ(table.itemDelegate()->sizeHint(option, group).height(), QFontMetrics(heading).height());
    EXPECT_EQ(heading.weight(), QFont::DemiBold);
}

// ---- The stored picture ----

TEST(MeetingRowViewScreenshot, BadgesAndProgressLookAsStored) {
    apptests::testApplication();
    apptests::useFixedLook();
    QWidget frame;
    frame.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A plain row, then the same on the selected background.
    MeetingRowView* plain = new MeetingRowView("meeting.name", &frame);
    QWidget* selectedBackground = new QWidget(&frame);
    // A child widget paints its Window colour only with this on. The palette below puts the
    // Highlight colour into that role, which gives the second row a selected background without a
    // table.
    selectedBackground->setAutoFillBackground(true);
    QPalette highlighted = selectedBackground->palette();
    highlighted.setColor(QPalette::Window, highlighted.color(QPalette::Highlight));
    selectedBackground->setPalette(highlighted);
    auto* selectedLayout = new QVBoxLayout(selectedBackground);
    selectedLayout->setContentsMargins(0, 0, 0, 0);
    MeetingRowView* selected = new MeetingRowView("meeting.name", selectedBackground);
    selectedLayout->addWidget(selected);
    for (MeetingRowView* row : {plain, selected}) {
        // Two rows of 44 pixels fill the frame's height of 88 exactly, as the layouts have no
        // margins or spacing.
        row->setFixedHeight(44);
        row->setEmphasized(row == selected);
        // A known fraction gives a still bar. A busy one is animated and could look different in
        // each picture.
        auto content = rowWithBadges(progressOf(PostProcessingStage::echo, "mic", 0.426));
        content.secondLine = "12 min \u00B7 Budget agreed.";
        row->show(content);
    }
    layout->addWidget(plain);
    layout->addWidget(selectedBackground);
    frame.resize(560, 88);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // Lets pending layout and paint events run, so that the picture is taken of the finished
    // layout.
    QCoreApplication::processEvents();
    // The stored picture: Tests/Fixtures/AurenApp/meeting-row-badges.png.
    apptests::expectLooksAsStored(frame.grab().toImage(), "meeting-row-badges");
}

}  // namespace MeetingRowViewsTests
}  // namespace auren
