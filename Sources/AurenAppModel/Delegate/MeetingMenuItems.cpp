/*
 * Turns a followed meeting's state into the menu's leading items, the tray icon's tool tip and the
 * recording mark. Each function tests the state's alternatives in turn and draws its wording from
 * MeetingStatusTexts, so the menu and the tool tip agree. Nothing is kept between calls; the
 * result depends on the arguments. The titles leadingLines returns must match, in order, the first
 * ones items lays out, so a change to one needs the same change in the other.
 */
#include "AurenAppModel/Delegate/MeetingMenuItems.hpp"

#include "AurenMeeting/Workspace/Controller/MeetingFormat.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingStatusTexts.hpp"

namespace auren::MeetingMenuItems {

namespace {

// The headline of a meeting whose recorder has written no status yet.
std::string menuStartingHeadline(const std::optional<std::string>& meetingName) {
    // A status made up here sends the starting text through the same headline function as a live
    // one. Only a missing name becomes "Meeting"; a name that is set but empty is passed on as it
    // is.
    RecorderStatus status;
    status.phase = RecorderPhase::starting;
    status.name = meetingName.value_or("Meeting");
    return MeetingStatusTexts::headline(status);
}

StatusMenuItem menuLine(std::string title, int indent = 0, std::string toolTip = {}) {
    StatusMenuItem item = StatusMenuItem::line(std::move(title));
    item.indent = indent;
    item.toolTip = std::move(toolTip);
    return item;
}

StatusMenuItem menuControl(const char* title, bool enabled, const std::function<void()>& action) {
    return StatusMenuItem{title, enabled, {}, action, false};
}

}  // namespace

std::vector<StatusMenuItem> items(const MeetingMenuRequest& request) {
    std::vector<StatusMenuItem> made;
    const MeetingRecordingControls& controls = request.controls;
    if (request.state.is<MeetingState::Starting>()) {
        made.push_back(menuLine(menuStartingHeadline(request.meetingName)));
    } else if (const auto* active = request.state.as<MeetingState::Active>()) {
        const RecorderStatus& status = active->status;
        const std::optional<std::string> transcription = MeetingStatusTexts::transcriptionLine(status);
        // With a microphone line "A" and a transcription line "B" the tip is "A", a line break and
        // "B". With one of them it is that line alone, without a stray break, and with neither it
        // stays empty.
        std::string tip = status.microphoneLine().value_or("");
        if (transcription) tip += (tip.empty() ? "" : "\n") + *transcription;
        made.push_back(menuLine(MeetingStatusTexts::headline(status), 0, tip));
        made.push_back(menuLine(MeetingStatusTexts::detailLine(status), 1));
        // The test reads the wording itself: the transcription gets its own row only while its
        // text contains "behind". Rewording that line in MeetingStatusTexts would drop the row
        // without an error, though the tool tip would still carry it.
        if (transcription && transcription->find("behind") != std::string::npos) {
            made.push_back(menuLine(*transcription, 1));
        }
        for (const RecorderWarning& warning : MeetingStatusTexts::shownWarnings(status)) {
            made.push_back(menuLine("\u26A0 " + warning.message, 1));
        }
    } else if (const auto* finishing = request.state.as<MeetingState::Finishing>()) {
        made.push_back(menuLine(MeetingStatusTexts::savingText(finishing->status, request.meetingName)));
    } else if (const auto* failed = request.state.as<MeetingState::Failed>()) {
        made.push_back(menuLine(failed->message));
    }
    // The controls are laid out apart from the state: an unset one gives no item, while one that
    // is set but not enabled still appears, disabled.
    if (controls.pause) {
        // One flag picks both the title and the action, so the two cannot disagree.
        const bool resume = *controls.pause == MeetingRecordingControls::Pause::resume;
        made.push_back(menuControl(resume ? resumeTitle : pauseTitle, controls.pauseEnabled,
                                   resume ? request.resume : request.pause));
    }
    if (controls.stop) {
        const bool save = *controls.stop == MeetingRecordingControls::Stop::stopAndSave;
        // Both titles run the same stop action; only the wording tells saving from cancelling a
        // start.
        made.push_back(menuControl(save ? stopAndSaveTitle : cancelStartTitle, controls.stopEnabled, request.stop));
    }
    if (request.notice && !request.notice->empty()) made.push_back(menuLine(*request.notice));
    if (!made.empty()) made.push_back(StatusMenuItem::divider());
    return made;
}

std::vector<std::string> leadingLines(const MeetingState& state, const std::optional<std::string>& meetingName) {
    if (state.is<MeetingState::Starting>()) return {menuStartingHeadline(meetingName)};
    if (const auto* active = state.as<MeetingState::Active>()) {
        return {MeetingStatusTexts::headline(active->status), MeetingStatusTexts::detailLine(active->status)};
    }
    if (const auto* finishing = state.as<MeetingState::Finishing>()) {
        return {MeetingStatusTexts::savingText(finishing->status, meetingName)};
    }
    if (const auto* failed = state.as<MeetingState::Failed>()) return {failed->message};
    return {};
}

std::optional<std::string> toolTip(const MeetingState& state, const std::optional<std::string>& meetingName) {
    const std::string prefix = "Murmel \u2014 ";
    if (state.is<MeetingState::Starting>()) return prefix + menuStartingHeadline(meetingName);
    if (const auto* active = state.as<MeetingState::Active>()) {
        const RecorderStatus& status = active->status;
        std::string tip =
            prefix + MeetingStatusTexts::headline(status) + ", " + MeetingFormat::clock(status.elapsedSeconds);
        if (!MeetingStatusTexts::shownWarnings(status).empty()) tip += " \u26A0";
        return tip;
    }
    if (const auto* finishing = state.as<MeetingState::Finishing>()) {
        return prefix + MeetingStatusTexts::savingText(finishing->status, meetingName);
    }
    // A failed meeting ends up here as an idle one does, so its message shows in the menu but not
    // in the tool tip.
    return std::nullopt;
}

bool recording(const MeetingState& state) {
    const auto* active = state.as<MeetingState::Active>();
    // The null test has to come first, as the phase is read through the pointer. Being Active is
    // not enough: the phase must also still count as active.
    return active != nullptr && isMeetingActive(active->status.phase);
}

}  // namespace auren::MeetingMenuItems
