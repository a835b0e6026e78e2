/*
 * Maps one reading's state, activity, file problem and playback to the texts, buttons and menu
 * items of its row. `of` starts from an empty content, decides on the seek bar, and then lets the
 * entry's state fill in the rest. Last it removes a play button that the seek bar's transport
 * duplicates and adds More when there are maintenance items. Buttons are pushed to `visible` in
 * display order, and contextItems reads the same fields later, so the menu follows the row.
 */
#include "AurenAppModel/Reading/Row/ReadingRowContent.hpp"

#include <algorithm>
#include <cmath>

#include "AurenAppModel/Reading/Row/ReadingLibraryTexts.hpp"
#include "AurenContent/ReadingPaths/ReadingOutputReach.hpp"
#include "AurenSynthesis/Voices/ReadingSpeed.hpp"

namespace auren {

namespace {

constexpr std::string_view rowDot = " \u00B7 ";
constexpr std::string_view stopTitle = "Stop";
constexpr std::string_view resumeTitle = "Resume";
constexpr std::string_view shareTitle = "Share\u2026";
constexpr std::string_view resumeToolTip = "Continue converting where it stopped";
constexpr std::string_view stopMakingToolTip =
    "Stop converting this text to audio. What is ready keeps playing; converting can resume.";

// Counts the parts before the current one, so part 1 gives 0 and part 3 of 4 gives 2 / 4 = 0.5.
// The lower limit of 1 keeps a count of 0 from dividing by zero.
double rowProgressOf(std::int64_t part, std::int64_t of) {
    return static_cast<double>(part - 1) / static_cast<double>(std::max<std::int64_t>(of, 1));
}

std::vector<ReadingRowContent::MenuItem> deleteOnly() { return {{"Delete\u2026", ReadingRowAction::deleteReading()}}; }

// Play-pause on the primary button.
void rowPlayPause(ReadingRowContent& content, const std::optional<ReadingRowPlayback>& playback) {
    // No playback means that the player does not hold this reading, so the title is Play.
    const bool playing = playback && playback->playing;
    content.primaryTitle = std::string(playing ? ReadingRowContent::pauseTitle : ReadingRowContent::playTitle);
    content.primaryAction = ReadingRowAction::play();
    content.primaryToolTip = std::string(ReadingRowContent::playToolTip);
    content.visible.push_back(ReadingRowContent::Button::primary);
}

// Fills a row whose audio is being made. Without an activity of kind joining or rendering, the
// status depends on where the text comes from. No maintenance items are set, so a row in this
// state has no More button.
void rowRendering(ReadingRowContent& content, const ReadingRowInput& input) {
    const ReadingEntry& entry = input.entry;
    const auto& activity = input.activity;
    const auto& playback = input.playback;
    bool waitingText = false;
    using Kind = ReadingActivity::Kind;
    if (activity && activity->kind == Kind::joining) {
        const std::int64_t n = activity->of;
        content.status = "Joining " + std::to_string(n) + (n == 1 ? " part" : " parts") + " into one file\u2026";
        // Joining shows a full bar; rowProgressOf stays below 1 even on the last part, as 4 of 4
        // gives 0.75.
        content.progress = 1.0;
    } else if (activity && activity->kind == Kind::rendering) {
        const std::string k = std::to_string(activity->part);
        const std::string n = std::to_string(activity->of);
        if (playback && playback->waiting) {
            waitingText = true;
            content.status = "Waiting for part " + k + " of " + n + "\u2026";
        } else {
            content.status = "Making \u00B7 part " + k + " of " + n;
            if (input.playable || playback) content.status += " \u00B7 playable from the start";
        }
        content.progress = rowProgressOf(activity->part, activity->of);
    } else {
        switch (entry.source.which) {
        case ReadingSource::Case::web: content.status = "Loading the page\u2026"; break;
        case ReadingSource::Case::file: content.status = "Reading the file\u2026"; break;
        case ReadingSource::Case::selection: content.status = "Preparing\u2026"; break;
        }
    }
    // Once there is something to play, play-pause takes the first button and Stop moves to the
    // third; until then Stop is the only one.
    if (waitingText || input.playable || playback) {
        rowPlayPause(content, playback);
        content.thirdAction = ReadingRowAction::stop();
        content.thirdToolTip = std::string(stopMakingToolTip);
        content.visible.push_back(ReadingRowContent::Button::third);
    } else {
        content.primaryTitle = std::string(stopTitle);
        content.primaryAction = ReadingRowAction::stop();
        content.primaryToolTip = std::string(stopMakingToolTip);
        content.visible.push_back(ReadingRowContent::Button::primary);
    }
}

void rowFinished(ReadingRowContent& content, const ReadingRowInput& input, const std::string& kind) {
    const ReadingEntry& entry = input.entry;
    using Kind = ReadingFileProblem::Kind;
    // Only a file without a problem gets Show Text, Share and the file items; the problem cases
    // below keep just Delete in the menu.
    if (!input.fileProblem) {
        content.status = ReadingRowContent::finishedStatus(entry, kind);
        rowPlayPause(content, input.playback);
        content.visible.push_back(ReadingRowContent::Button::text);
        content.thirdAction = ReadingRowAction::share();
        content.thirdToolTip = "Copy the audio file or send it by email (Ctrl+Shift+S)";
        content.visible.push_back(ReadingRowContent::Button::third);
        content.maintenance.emplace_back("Show in File Manager", ReadingRowAction::reveal());
        // A single chapter gets no separate files item, though finishedStatus still counts it.
        if (entry.chapters && *entry.chapters > 1)
            content.maintenance.emplace_back("Chapter Files\u2026", ReadingRowAction::chapterFiles());
        content.maintenance.emplace_back("Delete\u2026", ReadingRowAction::deleteReading());
        return;
    }
    content.maintenance = deleteOnly();
    switch (input.fileProblem->kind) {
    case Kind::checking:
        content.status = kind + std::string(rowDot) + "Checking its file\u2026";
        // Playback already under way can still be paused while the file is checked; the two cases
        // below add no button here.
        if (input.playback) rowPlayPause(content, input.playback);
        break;
    case Kind::gone:
        content.status = kind + std::string(rowDot) + "The file made for it is no longer at " +
                         (entry.output ? ReadingOutput::homeAbbreviated(*entry.output) : std::string("its place")) +
                         ".";
        content.warning = true;
        break;
    case Kind::unavailable:
        content.status = kind + std::string(rowDot) + "Unavailable \u2014 " + input.fileProblem->reason + ".";
        content.warning = true;
        break;
    }
}

}  // namespace

std::string ReadingRowContent::finishedStatus(const ReadingEntry& entry, const std::string& kind) {
    std::vector<std::string> parts{kind};
    if (entry.duration) {
        // durationText returns an empty text for a negative or non-finite length; skipping it
        // avoids two dots in a row.
        std::string length = ReadingLibrary::durationText(*entry.duration);
        if (!length.empty()) parts.push_back(std::move(length));
    }
    if (entry.chapters && *entry.chapters >= 1)
        parts.push_back(std::to_string(*entry.chapters) + (*entry.chapters == 1 ? " chapter" : " chapters"));
    if (entry.voiceName) parts.push_back(*entry.voiceName);
    // Speeds within 0.001 of 1 count as normal and are left out: 1.0005 is hidden, 1.25 is shown.
    if (std::abs(entry.speed - 1.0) > 0.001) parts.push_back(ReadingSpeed::label(entry.speed));
    std::string status;
    // A duration of 5460 s, 12 chapters and speed 1 put "1 h 31 min" and "12 chapters" after the
    // kind.
    for (const std::string& part : parts) {
        if (!status.empty()) status += rowDot;
        status += part;
    }
    if (entry.message) status += " \u2014 " + *entry.message;
    return status;
}

ReadingRowContent ReadingRowContent::of(const ReadingRowInput& input) {
    ReadingRowContent content;
    const ReadingEntry& entry = input.entry;
    const auto& playback = input.playback;
    // Decided before the state is looked at, so a row that is not done can show the line too. Both
    // times must be known.
    if (playback && playback->current && playback->duration) {
        content.showsSeekBar = true;
        content.transportTitle = std::string(playback->playing ? pauseTitle : playTitle);
    }
    const std::string kind = entry.source.kind();
    switch (entry.state) {
    case ReadingEntry::State::queued:
        content.status = "Waiting \u2014 starts when the reading before it is made";
        content.primaryTitle = std::string(stopTitle);
        content.primaryAction = ReadingRowAction::stop();
        content.primaryToolTip = "Take this reading out of the queue; Resume adds it back";
        content.visible.push_back(Button::primary);
        break;
    case ReadingEntry::State::rendering: rowRendering(content, input); break;
    case ReadingEntry::State::done: rowFinished(content, input, kind); break;
    case ReadingEntry::State::failed:
        content.status = kind + std::string(rowDot) + entry.message.value_or("The reading failed.");
        content.warning = true;
        // While the player holds the reading, play-pause takes the only button, in place of Try
        // Again.
        if (playback) {
            rowPlayPause(content, playback);
        } else {
            content.primaryTitle = "Try Again";
            content.primaryAction = ReadingRowAction::retry();
            content.primaryToolTip = "Make it again; parts already rendered are kept";
            content.visible.push_back(Button::primary);
        }
        content.maintenance = deleteOnly();
        break;
    case ReadingEntry::State::stopped:
        content.status = kind + std::string(rowDot) + "Stopped";
        if (entry.part && entry.parts)
            content.status += " at part " + std::to_string(*entry.part) + " of " + std::to_string(*entry.parts);
        if (entry.message) content.status += ". " + *entry.message;
        // Resume moves to the third button while the player holds the reading, so that playback
        // can still be paused; `retry` is the action in both places.
        if (playback) {
            rowPlayPause(content, playback);
            content.thirdAction = ReadingRowAction::retry();
            content.thirdToolTip = std::string(resumeToolTip) +
                                   ". This stops what is playing; press Play when part of it is ready.";
            content.visible.push_back(Button::third);
        } else {
            content.primaryTitle = std::string(resumeTitle);
            content.primaryAction = ReadingRowAction::retry();
            content.primaryToolTip = std::string(resumeToolTip);
            content.visible.push_back(Button::primary);
        }
        content.maintenance = deleteOnly();
        break;
    }
    // The playback line's transport plays and pauses instead.
    if (content.showsSeekBar && content.primaryAction == ReadingRowAction::play())
        std::erase(content.visible, Button::primary);
    // Added last, so More ends the row; queued and rendering readings have no items and get no
    // More.
    if (!content.maintenance.empty()) content.visible.push_back(Button::more);
    return content;
}

bool ReadingRowContent::shows(Button button) const {
    return std::find(visible.begin(), visible.end(), button) != visible.end();
}

std::string ReadingRowContent::label(const std::optional<ReadingRowAction>& action) {
    if (!action) return {};
    switch (action->kind) {
    case ReadingRowAction::Kind::share: return std::string(shareTitle);
    case ReadingRowAction::Kind::stop: return std::string(stopTitle);
    case ReadingRowAction::Kind::retry: return std::string(resumeTitle);
    default: return {};
    }
}

// A finished reading that plays with known times gives Pause, Show Text, Share…, a separator, Show
// in File Manager and Delete…, with Chapter Files… before Delete… when there are several chapters.
std::vector<ReadingRowContent::MenuItem> ReadingRowContent::contextItems() const {
    std::vector<MenuItem> items;
    if (showsSeekBar) items.emplace_back(transportTitle, ReadingRowAction::play());
    // Play does not appear twice: `of` has removed this button when the transport does its work.
    if (shows(Button::primary)) items.emplace_back(primaryTitle, primaryAction);
    if (shows(Button::text)) items.emplace_back(std::string(showTextTitle), ReadingRowAction::showText());
    if (shows(Button::third) && thirdAction) items.emplace_back(label(thirdAction), *thirdAction);
    // The pair needs an action, so play() only fills the place; a reader of the list must go by
    // the empty title.
    if (!items.empty() && !maintenance.empty()) items.emplace_back(std::string{}, ReadingRowAction::play());
    items.insert(items.end(), maintenance.begin(), maintenance.end());
    return items;
}

}  // namespace auren
