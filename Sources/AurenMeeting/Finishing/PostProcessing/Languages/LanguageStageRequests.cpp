/*
 * Settles how a languages run ends in the session's archive. One path journals a request that the
 * current transcript already answers, the other publishes a merged transcript; both need the
 * request's lease and take the stop token. The refusal to replace edited words or labels is worked
 * out in one function, which publication calls again inside its decision. The remaining functions
 * prepare the merge's input and word its summary, and write nothing.
 */
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRequests.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageTargets.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageUtilities.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixStage.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::LanguageStage {

namespace {

// The languages a "languagesDetected" event says were asked for, canonical.
std::vector<std::string> requestsAsked(const ArchiveEvent& event) {
    const auto requested = event.details.find("requested");
    const std::string text = requested == event.details.end() ? std::string() : requested->second;
    // A text that yields no canonical list counts as no languages asked for, which cannot equal a
    // non-empty request, so that request is then journaled.
    return canonical(DictationLanguage::list(text)).value_or(std::vector<std::string>{});
}

// The lease the request's writes run under.
ProcessingLease& requestsLease(const Request& request) {
    // `recordRequest` calls this inside its try block, so there a missing lease becomes the
    // returned note; `publish` lets the error out to its caller.
    if (!request.lease) throw AurenError::invalidInput("No processing lease is held for this meeting.");
    return *request.lease;
}

}  // namespace

std::optional<std::string> recordRequest(const std::vector<std::string>& requested, const Transcript& answeredBy,
                                         const std::vector<ArchiveEvent>& events, const Request& request,
                                         std::stop_token stop) {
    if (!request.requested) return std::nullopt;
    const auto prior = mergeEvent(answeredBy.id, events);
    // Vectors compare element by element, so the same languages in another order count as a
    // different request.
    if (prior && requestsAsked(*prior) == requested) return std::nullopt;
    std::map<std::string, std::string> details;
    if (prior) {
        // Starting from the earlier details keeps what that merge recorded, such as its base; only
        // the transcript ID and the request are replaced below.
        details = prior->details;
    } else {
        const auto languages = canonical(answeredBy.languages)
                                   .value_or(std::vector<std::string>{DictationLanguage::identifier(answeredBy.locale)});
        details = {{"transcriptID", answeredBy.id}, {"base", ""}, {"language", joined(languages, ",")}};
    }
    const auto named = details.find("transcriptID");
    details["transcriptID"] = WordFixStage::unfixedID(named == details.end() ? answeredBy.id : named->second, events);
    details["requested"] = joined(requested, ",");

    std::exception_ptr failure;
    try {
        SessionArchive::withMaintenanceArchive(
            request.session, requestsLease(request), [&](const std::shared_ptr<SessionArchive>& archive) {
                if (stop.stop_requested()) throw CancellationError();
                archive->recordEvent(MeetingEventKind::languagesDetected, details);
            },
            request.env);
        return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    // Cancellation is told apart from an ordinary failure here, outside the handler. An error that
    // arrives while a stop is requested counts as the stop, even when it came from storage, so no
    // note is made of it.
    if (isCancellation(failure) || stop.stop_requested()) throw CancellationError();
    const std::string description = errorDescription(failure);
    log().error("Session %{public}s: the languages asked for were not journaled: %{private}s",
                {request.manifest.id, description});
    return std::string(requestNotRecordedPrefix) + description;
}

std::optional<std::string> editedHeadProblem(const Request& request) {
    if (!request.transcript) return std::nullopt;
    // Stays false for an automatic run even with `force` set, because such a run has no requested
    // languages.
    const bool overridden = request.force && request.requested.has_value();
    if (!overridden && TranscriptWordEdit::hasReviewEdits(*request.transcript)) return std::string(reviewEditsRefusal);
    std::optional<SpeakerAnalysis::HeadState> head;
    try {
        head = SpeakerAnalysis::headState(request.session, *request.transcript, request.env);
    } catch (...) {
        return std::string(unreadableLabelsPrefix) + errorDescription(std::current_exception());
    }
    // Edited labels that belong to another transcript do not hold this one back.
    if (!overridden && head && head->sameTranscript && head->hasEdits) return std::string(editedLabelsRefusal);
    return std::nullopt;
}

std::optional<std::string> publish(const Transcript& merged, const std::map<std::string, std::string>& details,
                                   const Request& request, std::stop_token stop,
                                   std::function<SessionArchive::StagedRevision()> staged) {
    using Result = std::optional<std::string>;
    return TranscriptPublisher::publish(
        request.session, requestsLease(request),
        [&]() -> TranscriptPublisher::Decision<Result> {
            // The labels are read from the session again here, so that edits made to them during a
            // long transcription still lead to a refusal.
            if (auto refusal = editedHeadProblem(request)) return TranscriptPublisher::keep<Result>(std::move(refusal));
            if (request.whilePublishing) request.whilePublishing();
            TranscriptPublisher::Change change{merged, {MeetingEventKind::languagesDetected, details}};
            change.staged = staged;
            return TranscriptPublisher::publish<Result>(std::move(change), std::nullopt);
        },
        stop, {.env = request.env});
}

std::optional<AlignmentParameters> echoParameters(const Request& request) {
    MeetingInfo info;
    try {
        info = SessionFiles::meetingInfo(request.session, request.manifest, request.env);
    } catch (const AurenError& error) {
        // The merge then goes on without an echo search, whereas a rethrown error ends the run as
        // a failure in the caller.
        if (error.kind() == AurenError::Kind::invalidInput || error.kind() == AurenError::Kind::incomplete)
            return std::nullopt;
        throw;
    }
    if (info.mode == MeetingMode::call) {
        // The window is set on a copy, so `v1` keeps its own value for the test below.
        AlignmentParameters parameters = AlignmentParameters::v1;
        parameters.echoWindowSeconds = 1.0;
        return parameters;
    }
    // A meeting that is not a call gets parameters only if `v1` carries an echo window itself.
    if (AlignmentParameters::v1.echoWindowSeconds) return AlignmentParameters::v1;
    return std::nullopt;
}

std::vector<TranscriptSegment> attributed(std::vector<TranscriptSegment> segments,
                                          const std::vector<std::string>& tracks) {
    // With several tracks the owner of an untracked segment cannot be told, and with none there is
    // nothing to assign.
    if (tracks.size() != 1) return segments;
    for (auto& segment : segments)
        if (!segment.track) segment.track = tracks.front();
    return segments;
}

std::string summaryMessage(const LanguageMerge::Summary& summary, const std::vector<std::string>& languages) {
    // Returning here also keeps the division below from dividing by zero.
    if (summary.windows < 1) return "No words were recognized in any language.";
    std::vector<std::string> parts;
    for (std::size_t index = 0; index < languages.size(); ++index) {
        const auto found = summary.windowsByLanguage.find(languages[index]);
        // A language that won no window counts as 0 and is still named. With 7 of 10 windows the
        // share is 70. Shares are rounded one by one and need not add up to 100: three languages
        // with one window each give 33, 33 and 33.
        const double count = found == summary.windowsByLanguage.end() ? 0.0 : static_cast<double>(found->second);
        // Rounded halves away from zero; kept in the integer range.
        const double percent = std::round(count / static_cast<double>(summary.windows) * 100);
        const double bounded = std::isfinite(percent) ? std::clamp(percent, -1e15, 1e15) : 0.0;
        parts.push_back(name(languages[index]) + " in " + std::to_string(static_cast<std::int64_t>(bounded)) +
                        (index == 0 ? " % of the passages" : " %"));
    }
    std::string joined;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        // Two parts read "A and B", three read "A, B, and C".
        if (index > 0) joined += parts.size() == 2 ? " and " : (index + 1 == parts.size() ? ", and " : ", ");
        joined += parts[index];
    }
    // The count is spelled in the plural for 0 as well, so a single language gives "Kept English
    // (United States) in 100 % of the passages, with 0 switches."
    const std::string switches =
        summary.switches == 1 ? "1 switch" : std::to_string(summary.switches) + " switches";
    return "Kept " + joined + ", with " + switches + ".";
}

}  // namespace auren::LanguageStage
