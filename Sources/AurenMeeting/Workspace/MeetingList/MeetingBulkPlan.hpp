#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/MeetingList/MeetingBulkAction.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkReportHold.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkRun.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// The meetings a delete of several selected meetings will try, the ones it
// skips and why, and every text of its confirmation, progress and report.
struct MeetingBulkPlan {
    using Action = MeetingBulkAction;

    // Why a selected meeting is left out, in the order the skip text names
    // them.
    enum class SkipReason : int {
        recording = 0,      // being recorded
        saving = 1,         // being saved (post-processed)
        inUse = 2,          // an operation of the app holds it
        heldElsewhere = 3,  // speaker labelling or a maintenance command works on it
        damaged = 4,
        noAudio = 5,        // nothing left to delete the audio of
        cannotDelete = 6,
    };
    static constexpr std::array<SkipReason, 7> allSkipReasons{
        SkipReason::recording, SkipReason::saving,  SkipReason::inUse,       SkipReason::heldElsewhere,
        SkipReason::damaged,   SkipReason::noAudio, SkipReason::cannotDelete};

    struct Skip {
        SessionSummary meeting;
        SkipReason reason = SkipReason::cannotDelete;

        bool operator==(const Skip&) const = default;
    };

    using Test = std::function<bool(const SessionSummary&)>;

    Action action = Action::deleteMeeting;
    std::vector<SessionSummary> targets;  // in selection order
    std::vector<Skip> skipped;            // in selection order

    // Each selected meeting is a target when `allowed` says so (the app asks
    // whether the list enables the action of the same name for it); else it
    // is skipped, for the reason `inUse` (whether an operation of the app
    // holds it) helps to find.
    MeetingBulkPlan(Action action, const std::vector<SessionSummary>& selected, const Test& allowed,
                    const Test& inUse);

    // The first that applies: recording, saving, in use, held elsewhere,
    // damaged, no audio (deleting audio only), cannot delete.
    static SkipReason reason(const SessionSummary& meeting, Action action, bool inUse);

    // "<count> being recorded", "<count> with a damaged record", ...
    static std::string phrase(SkipReason reason, std::int64_t count);

    std::string confirmationTitle() const;
    std::string confirmationText() const;
    std::string confirmationButton() const;
    std::string forgetSamplesTitle() const;
    std::string nothingTitle() const;
    // "2 of the selected meetings are skipped: 1 being recorded, ..."; nothing
    // when none is.
    std::optional<std::string> skipText() const;

    // The alert after a run; nothing when no meeting failed.
    std::optional<MeetingBulkReportHold::Report> report(const MeetingBulkRun::Result& result) const;

    // The progress line while meeting `done` + 1 (at most the last) is
    // worked on.
    std::string progressText(std::int64_t done) const;

    bool operator==(const MeetingBulkPlan&) const = default;
};

}  // namespace auren
