/*
 * Decides whether a meeting's audio may be deleted and, if not, gives the reason as a short
 * phrase. refusal judges a row that was already read, while audioNeeded reads the session folder;
 * its answer is passed into refusal, so the caller chooses when to pay for the file reads. A
 * failed read counts as a reason to keep the audio. The order of the checks settles which reason
 * is reported, not whether there is one.
 */
#include "AurenMeeting/Workspace/BackgroundJobs/AudioCleanupPolicy.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingActionPolicy.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptRebuilder.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixStage.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenStorage/Session/EventJournal.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren::AudioCleanupPolicy {

namespace {

// `createdAt` plus `days` days of 86,400 s, held at the first or last date
// the clock can tell when the sum lies beyond it.
Date cleanupAgeReached(Date createdAt, std::int64_t days) {
    using Rep = Date::rep;
    constexpr Rep perDay = std::chrono::duration_cast<Date::duration>(std::chrono::seconds(86'400)).count();
    Rep offset = 0;
    Rep sum = 0;
    // Plain signed arithmetic would be undefined on overflow, so both steps are checked.
    if (__builtin_mul_overflow(days, perDay, &offset) ||
        __builtin_add_overflow(createdAt.time_since_epoch().count(), offset, &sum)) {
        // Too many days land on the last date, which leaves the meeting too young; a hugely
        // negative count lands on the first date and passes the age check.
        sum = days < 0 ? std::numeric_limits<Rep>::min() : std::numeric_limits<Rep>::max();
    }
    return Date{Date::duration{sum}};
}

// An error while looking counts as a missing file instead of throwing.
bool cleanupFileExists(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::exists(file, error);
}

constexpr const char* noTranscript = "no readable transcript";
constexpr const char* manifestUnreadable = "its manifest cannot be read";
constexpr const char* meetingInfoUnusable = "its meeting.json is missing or cannot be read";
constexpr const char* journalDamaged = "its event journal is missing or damaged";
constexpr const char* audioUntranscribed = "part of its audio was never transcribed";
constexpr const char* labelsForAnother = "its speaker labels are not for its transcript";

}  // namespace

std::optional<std::string> refusal(const SessionSummary& summary, Date now, std::int64_t days,
                                   const std::set<std::string>& pending, bool underOwnLease,
                                   const std::optional<std::string>& audioNeeded) {
    // Created on 1 June at 12:00 with 7 days, a meeting is refused on 8 June at 11:59 and passes
    // this check at 12:00.
    if (cleanupAgeReached(summary.createdAt, days) > now) return "younger than " + std::to_string(days) + " days";
    // This also refuses a deletion that was cut short, which is why finishes is a separate
    // question.
    if (summary.state == SessionState::damaged || summary.audioDeleted || summary.chunkCount < 1) {
        return "no audio to delete";
    }
    const bool live = underOwnLease ? summary.liveness == RecorderLiveness::capturing
                                    : MeetingActionPolicy::isLive(summary);
    if (live) return "recording or worked on";
    if (summary.state != SessionState::complete && summary.state != SessionState::recovered) return "not finished";
    if (!summary.transcriptID || summary.transcriptProblem || summary.transcriptRefused) return noTranscript;
    if (summary.metadataProblem) return "meeting.json cannot be read";
    if (summary.speakerState != SpeakerLabelState::labelled || summary.languageWork) return "speakers not labelled";
    // None can also mean that the folder was not checked yet, as in AudioCleanupJobs::next, so a
    // pass without this text is provisional.
    if (audioNeeded) return audioNeeded;
    if (pending.contains(summary.id)) return "a final transcript or echo analysis waits";
    return std::nullopt;
}

bool eligible(const SessionSummary& summary, Date now, std::int64_t days, const std::set<std::string>& pending,
              bool underOwnLease, const std::optional<std::string>& audioNeeded) {
    return !refusal(summary, now, days, pending, underOwnLease, audioNeeded).has_value();
}

// Age, transcript and labels no longer count here, because the audio is already marked deleted.
bool finishes(const SessionSummary& summary, bool unfinished) {
    return summary.audioDeleted && unfinished && !MeetingActionPolicy::isLive(summary);
}

std::optional<std::string> audioNeeded(const std::filesystem::path& session,
                                       const std::optional<std::string>& transcriptID, const SystemEnv& env) {
    if (!transcriptID) return noTranscript;

    const auto manifest = AurenJSON::orNothing([&] { return SessionArchive::readManifest(session, env); });
    if (!manifest) return manifestUnreadable;

    // Tested apart from the read, so a missing file is refused whatever the reader returns for
    // one.
    if (!cleanupFileExists(SessionPaths::meetingInfo(session))) return meetingInfoUnusable;
    const auto meeting = AurenJSON::orNothing([&] { return SessionFiles::meetingInfo(session, *manifest, env); });
    // A meeting.json that belongs to another session says nothing about this one.
    if (!meeting || meeting->sessionID != manifest->id) return meetingInfoUnusable;

    if (!cleanupFileExists(SessionPaths::events(session))) return journalDamaged;
    const auto journal = AurenJSON::orNothing([&] { return SessionArchive::readEvents(session, env); });
    // One lost line is enough to refuse: the steps below reason from the events, and a missing one
    // could hide untranscribed audio or a link in the correction chain.
    if (!journal || journal->tornTail || journal->unreadableLines != 0) return journalDamaged;

    if (TranscriptRebuilder::leftAudioUntranscribed(*transcriptID, journal->events, *manifest)) {
        return audioUntranscribed;
    }

    // A missing head, like one that does not read, names no labels of this transcript.
    const auto head = AurenJSON::orNothing([&] { return SessionSpeakerStore::readHead(session, env); });
    // Two levels of absence: the outer one is a failed read, the inner one a session without a
    // head.
    if (!head || !*head) return labelsForAnother;
    const auto run = AurenJSON::orNothing([&] { return SessionSpeakerStore::readRun((*head)->runID, session, env); });
    if (!run) return labelsForAnother;
    const std::vector<std::string> chain = WordFixStage::correctionChain(*transcriptID, journal->events);
    // Labels may be older than the transcript. If C was derived from B and B from A, labels made
    // for A pass for C, while labels made for an unrelated D do not.
    if (std::find(chain.begin(), chain.end(), run->transcriptID) == chain.end()) return labelsForAnother;
    return std::nullopt;
}

}  // namespace auren::AudioCleanupPolicy
