#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Session/MeetingNameSource.hpp"
#include "AurenCore/Session/MeetingOrigin.hpp"
#include "AurenMeeting/Live/Control/RecorderLiveness.hpp"
#include "AurenMeeting/Finishing/Summary/LanguageWork.hpp"
#include "AurenMeeting/Finishing/Summary/SessionState.hpp"
#include "AurenMeeting/Finishing/Summary/SpeakerLabelState.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryRecord.hpp"

namespace auren {

// One row of the meeting list: a snapshot of one session folder as the
// catalog read it, everything needed to show, sort, filter and schedule the
// session without opening its files again. A plain value; every field stays
// writable.
struct SessionSummary {
    std::string id;                    // the manifest's ID; for a damaged folder, its name without ".auren"
    std::filesystem::path directory;   // the session folder
    std::string name;                  // meeting.json's name when not blank, else the manifest's
    Date createdAt{};
    AudioSource source = AudioSource::microphoneAndSystem;
    MeetingOrigin origin = MeetingOrigin::recorded;
    SessionState state = SessionState::damaged;
    std::string manifestStatus;        // as stored; empty for a damaged folder
    double savedSeconds = 0;           // seconds of audio the manifest keeps
    std::int64_t chunkCount = 0;       // audio chunk records in the manifest
    std::optional<std::string> transcriptID;       // the current transcript revision, when it reads
    std::optional<std::string> transcriptProblem;  // why the current transcript did not read
    bool transcriptRefused = false;    // it failed with an error other than invalid input or incomplete
    SpeakerLabelState speakerState = SpeakerLabelState::none;
    std::optional<std::string> labelMessage;  // the text that goes with the speaker state
    std::optional<std::string> runID;         // the labelling run the labels come from
    std::optional<Date> labelsReadyAt;        // the labelled run's creation, when the labels are consistent
    bool hasSpeakerEdits = false;
    std::optional<RecorderPhase> phase;  // while capturing or processing (from status.json), or exited
    std::optional<std::int32_t> pid;     // while capturing or processing
    RecorderLiveness liveness = RecorderLiveness::dead;
    std::int64_t bytes = 0;              // all regular files of the folder tree
    std::int64_t derivedBytes = 0;       // those under derived/ (also in `bytes`)
    bool audioDeleted = false;
    std::optional<LanguageWork> languageWork;
    MeetingNameSource nameSource = MeetingNameSource::user;
    std::string manifestName;            // the manifest's name, which may lag behind `name`
    std::optional<std::string> metadataProblem;  // why meeting.json could not be used
    std::optional<std::string> exportsProblem;   // why exports/.generated.json could not be used
    std::optional<std::string> jobInProgress;    // the background job running on the meeting now
    std::optional<std::string> summaryProblem;   // why summary.json could not be used
    std::optional<MeetingSummaryRecord> generatedSummary;  // as read, current or not; never in JSON

    // `row` with its name's companions filled where they are not given: the
    // name source is "default" for a name the system gives meetings by itself
    // and "user" for any other; the manifest name is the row's name.
    static SessionSummary naming(SessionSummary row, std::optional<MeetingNameSource> nameSource = std::nullopt,
                                 std::optional<std::string> manifestName = std::nullopt);

    // The summary record's title when the record belongs to the current
    // transcript and its title is not empty.
    std::optional<std::string> currentGeneratedTitle() const;

    // The title shown for the meeting: a name the user gave, else the
    // current generated title, else the name.
    std::string displayTitle() const;

    bool operator==(const SessionSummary&) const = default;
};

// One object of 31 keys (optional ones only when present); `directory` is
// the folder's file URL (ending in "/"), `generatedSummary` is never written.
void to_json(nlohmann::json& j, const SessionSummary& row);

}  // namespace auren
