#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenAppModel/Reading/ReadingActivity.hpp"
#include "AurenAppModel/Reading/ReadingFileProblem.hpp"
#include "AurenAppModel/Reading/Row/ReadingRowAction.hpp"
#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"

namespace auren {

// The player's state for the one reading it holds.
struct ReadingRowPlayback {
    // Playing, not paused.
    bool playing = false;
    // Waiting for a part still being made.
    bool waiting = false;
    // The position and the length known so far, in seconds; both or neither.
    std::optional<double> current;
    std::optional<double> duration;
    // The length will not grow any more.
    bool isFinal = true;

    bool operator==(const ReadingRowPlayback&) const = default;
};

// Everything a row shows of one reading.
struct ReadingRowInput {
    ReadingEntry entry;
    std::optional<ReadingActivity> activity;
    std::optional<ReadingFileProblem> fileProblem;
    // The finished file's size in bytes, given only for a finished reading
    // whose file has no problem.
    std::optional<std::int64_t> size;
    // Only for the reading the player holds.
    std::optional<ReadingRowPlayback> playback;
    // Whether the reading can be played now; read only while it is made.
    bool playable = false;
};

// What a row shows for its input, before any widget: the status line, the
// progress, the buttons in row order with their titles and actions, and
// the items of the More menu. Pure.
struct ReadingRowContent {
    enum class Button { primary, text, third, more };
    using MenuItem = std::pair<std::string, ReadingRowAction>;

    static constexpr std::string_view playTitle = "\u25B6 Play";
    static constexpr std::string_view pauseTitle = "\u275A\u275A Pause";
    static constexpr std::string_view playToolTip = "Play or pause here (Space)";
    static constexpr std::string_view showTextTitle = "Show Text";

    std::string status;
    // The status in the warning colour (orange) rather than the secondary one.
    bool warning = false;
    // The progress bar's value from 0 to 1; none hides it.
    std::optional<double> progress;
    // The playback line shows, with the transport's title.
    bool showsSeekBar = false;
    std::string transportTitle;
    std::string primaryTitle;
    ReadingRowAction primaryAction = ReadingRowAction::play();
    std::string primaryToolTip;
    std::optional<ReadingRowAction> thirdAction;
    std::string thirdToolTip;
    // The visible buttons, in row order.
    std::vector<Button> visible;
    std::vector<MenuItem> maintenance;

    static ReadingRowContent of(const ReadingRowInput& input);

    bool shows(Button button) const;
    // The title of an action in the third column: "Share…", "Stop",
    // "Resume"; empty for any other and for none.
    static std::string label(const std::optional<ReadingRowAction>& action);
    // The context menu's items: the transport, the visible buttons, a
    // separator (an empty title) and the More menu's items.
    std::vector<MenuItem> contextItems() const;

    // The status of a finished reading without a file problem: kind,
    // length, chapters, voice and speed joined with " · ", then its message.
    static std::string finishedStatus(const ReadingEntry& entry, const std::string& kind);
};

}  // namespace auren
