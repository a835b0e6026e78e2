/*
 * Checks which buttons a reading's row shows and what its context menu holds, both taken from one
 * ReadingRowContent made by of(). inputIn() gives the plain input of a state, and the cases add
 * activity, playback or a file problem to it. One table then compares `visible` and contextItems()
 * case by case, and a second test covers the labels of single actions.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/Reading/Row/ReadingRowContent.hpp"

namespace auren {
namespace ReadingRowContentTests {

using Action = ReadingRowAction;
using Button = ReadingRowContent::Button;
using State = ReadingEntry::State;

// Both labels go with Action::play(): the transport item keeps its action and changes only its
// words.
const std::string play = "\u25B6 Play";
const std::string pause = "\u275A\u275A Pause";

// No activity, playback or file problem is set, so a case shows by its own changes what makes it
// differ from the plain state.
ReadingRowInput inputIn(State state) {
    ReadingRowInput input;
    input.entry = ReadingEntry::make(UUID::random(), dateFromUnixSeconds(1'700'000'000),
                                     ReadingSource::web("https://example.com/moby"), std::nullopt, 1.0);
    input.entry.title = "Moby Dick";
    input.entry.state = state;
    return input;
}

// A playback at `current` of `duration` seconds. The two flags it does not take as arguments stay
// false in all cases.
ReadingRowPlayback at(double current, double duration, bool playing) {
    return ReadingRowPlayback{playing, false, current, duration, false};
}

// The context menu of each state: the transport first while the playback
// line shows, then the visible buttons in row order, a separator (an empty
// title) before the More menu's items; and the buttons the row shows.
TEST(ReadingRowContent, TheContextMenuFollowsTheRowsButtonsInEveryState) {
    struct Case {
        std::string name;
        ReadingRowInput input;
        std::vector<Button> visible;
        std::vector<std::pair<std::string, Action>> items;
    };
    // Takes the input by value and returns the changed copy, so `done` can serve several cases and
    // stays as it was set up.
    auto with = [](ReadingRowInput input, auto change) {
        change(input);
        return input;
    };
    ReadingRowInput done = inputIn(State::done);
    done.entry.duration = 754;
    done.entry.chapters = 1;
    // The action is there because a pair needs one, yet it is compared as well: contextItems() has
    // to give its separators this same action.
    const std::pair<std::string, Action> separator{"", Action::play()};
    const std::pair<std::string, Action> deleteItem{"Delete\u2026", Action::deleteReading()};
    const std::vector<Case> cases{
        {"queued", inputIn(State::queued), {Button::primary}, {{"Stop", Action::stop()}}},
        {"making, not playable", with(inputIn(State::rendering), [](auto& in) { in.activity = ReadingActivity::rendering(1, 3); }),
         {Button::primary}, {{"Stop", Action::stop()}}},
        {"making, playing with a position",
         with(inputIn(State::rendering),
              [](auto& in) {
                  in.activity = ReadingActivity::rendering(2, 3);
                  // The position makes the transport appear in front of Stop, with the pause label
                  // as it is playing. It also leaves `third` as the only visible button, where the
                  // case without playback shows `primary`.
                  in.playback = at(5, 20, true);
              }),
         {Button::third}, {{pause, Action::play()}, {"Stop", Action::stop()}}},
        {"finished, one chapter",
         done,
         {Button::primary, Button::text, Button::third, Button::more},
         {{play, Action::play()},
          {"Show Text", Action::showText()},
          {"Share\u2026", Action::share()},
          separator,
          {"Show in File Manager", Action::reveal()},
          deleteItem}},
        {"finished, its file gone", with(done, [](auto& in) { in.fileProblem = ReadingFileProblem::gone(); }),
         {Button::more}, {deleteItem}},
        {"failed", inputIn(State::failed), {Button::primary, Button::more},
         {{"Try Again", Action::retry()}, separator, deleteItem}},
        {"stopped while paused with a position",
         with(inputIn(State::stopped), [](auto& in) { in.playback = at(3, 9, false); }),
         {Button::third, Button::more}, {{play, Action::play()}, {"Resume", Action::retry()}, separator, deleteItem}},
        {"stopped", inputIn(State::stopped), {Button::primary, Button::more},
         {{"Resume", Action::retry()}, separator, deleteItem}},
    };
    for (const Case& test : cases) {
        // The expectations below let the loop go on after a failure, so each message needs the
        // name of its case.
        SCOPED_TRACE(test.name);
        const ReadingRowContent content = ReadingRowContent::of(test.input);
        // Vectors are compared in order, so a button or item in the wrong place fails just as a
        // missing one does.
        EXPECT_EQ(content.visible, test.visible);
        EXPECT_EQ(content.contextItems(), test.items);
    }
}

TEST(ReadingRowContent, TheThirdColumnsLabelNamesOnlyItsOwnActions) {
    EXPECT_EQ(ReadingRowContent::label(Action::share()), "Share\u2026");
    EXPECT_EQ(ReadingRowContent::label(Action::stop()), "Stop");
    // Given no state, the label for a retry is the one of a stopped reading. The menu of a failed
    // one calls the same action "Try Again".
    EXPECT_EQ(ReadingRowContent::label(Action::retry()), "Resume");
    // Play belongs to another column, so it gets an empty label here, as does having no action.
    EXPECT_EQ(ReadingRowContent::label(Action::play()), "");
    EXPECT_EQ(ReadingRowContent::label(std::nullopt), "");
}

}  // namespace ReadingRowContentTests
}  // namespace auren
