/*
 * Decides whether a transcript's misheard words need fixing, has them fixed and turns the result
 * into what the pipeline continues with. Control goes from run, which loads the lists and finds
 * the unfixed base, through fixFromBase, which gathers title and screen text and calls fix, to
 * settleFixes, which keeps the current transcript or hands the new revision to publishFixed. One
 * WordFixRecording goes along; its start must come before an outcome is recorded, and a path
 * records at most one. Each catch-all is preceded by a handler that rethrows cancellation, so a
 * stopped run is not recorded as a failure.
 */
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixStage.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Transcript/TranscriptWordFixKind.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixStagePublication.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"

namespace auren::WordFixStage {

namespace {

// Used in two cases: an automatic run that leaves a reverted transcript alone, and a published
// revision that carries reverts.
constexpr const char* wordFixReviewRevertMessage =
    "Words changed back in Review were kept. Run murmel session fix-words to check them again.";
constexpr const char* wordFixKeptPrefix = "Kept the transcript as it was: ";
constexpr const char* wordFixHeadIncomplete = "could not be published: ";

const Log& wordFixLog() {
    static const Log logger("postprocess");
    return logger;
}

// The stage's record keeping: the start time and one outcome at most.
class WordFixRecording {
public:
    // Keeps references only, so the request and the recorder must outlive this object.
    WordFixRecording(const Request& request, StageRecorder& recorder) : request_(request), recorder_(recorder) {}

    void progress(double fraction, const std::string& message) const {
        recorder_.journal().progress({PostProcessingStage::wordFixes, std::nullopt, fraction, message});
    }
    // Must run before record or problem, which measure the stage's duration from this time; until
    // then it is the clock's zero point.
    void start() { start_ = recorder_.now(); }

    Outcome unchanged() const { return Outcome{request_.transcript}; }

    // Appends to the recorder on each call, so a path may call this or problem once, not both. The
    // returned outcome holds the request's transcript; a caller that published a new one has to
    // replace it.
    Outcome record(const StageResult& result, const std::string& message) const {
        recorder_.append(StageOutcome{PostProcessingStage::wordFixes, result, message, recorder_.secondsSince(start_)});
        return unchanged();
    }
    // The same sentence goes into the recorded stage outcome and into the returned problem, which
    // makes the post-processing partial, even when the result is only "skipped".
    Outcome problem(const StageResult& result, const std::string& message) const {
        Outcome outcome = record(result, message);
        outcome.problem = message;
        return outcome;
    }

private:
    const Request& request_;
    StageRecorder& recorder_;
    BootClock::time_point start_{};
};

// True when at least one segment holds a revert made in Review. A segment whose fixes are unset
// counts as having none.
bool carriesReviewRevert(const Transcript& transcript) {
    return std::any_of(transcript.segments.begin(), transcript.segments.end(), [](const TranscriptSegment& segment) {
        return segment.fixes && std::any_of(segment.fixes->begin(), segment.fixes->end(), [](const auto& fix) {
                   return fix.kind == TranscriptWordFixKind::reviewRevert;
               });
    });
}

// `message` with the notes after it, or before it when they lead (places
// the model did not answer in time for come first).
std::string withNotes(const std::string& message, const std::optional<std::string>& notes, bool notesLead = false) {
    if (!notes) return message;
    return notesLead ? *notes + " " + message : message + " " + *notes;
}

// The head repair for a transcript the stage keeps, its failure recorded as
// an incomplete publication of the head (`savedWhat`: "reverted" or
// "fixed"). Cancellation passes on.
std::optional<Outcome> repairedOrFailed(const Request& request, const WordFixRecording& recording,
                                        const std::string& savedWhat, bool& labelsPreserved,
                                        const std::stop_token& stop) {
    try {
        // Assigned only when the repair returns, so after a failure the caller's flag keeps the
        // value it had.
        labelsPreserved = repairPreservedHeadIfNeeded(request.transcript, request, stop);
        return std::nullopt;
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        Outcome outcome = recording.problem(StageResult::failed, "The " + savedWhat +
                                                                     " words were saved, but publication was "
                                                                     "incomplete: the speaker head " +
                                                                     wordFixHeadIncomplete +
                                                                     errorDescription(std::current_exception()));
        // The words themselves are already saved here; only the head lags behind, which this flag
        // tells the pipeline apart from a plain failure.
        outcome.speakerHeadIncomplete = true;
        return outcome;
    }
}

// The user's corrections and the word list's terms a fix applies.
struct FixLists {
    const CorrectionList& corrections;
    const CorrectionList& terms;
};

// Collects the optional evidence for the questions and runs the fix on the unfixed base, not on
// the request's transcript. Errors of fix itself are not caught here or in run, so they reach the
// pipeline.
Computed fixFromBase(const Request& request, const Transcript& base, const FixLists& lists,
                     const WordFixDependencies& dependencies, const WordFixRecording& recording,
                     const std::stop_token& stop) {
    std::optional<ScreenContextRecord> screen;
    try {
        screen = ScreenContextStore::read(request.session, request.manifest.id, request.env);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // Screen text only supports the questions, so a record that cannot be read counts as none
        // and the fix goes on.
        screen.reset();
    }
    std::optional<MeetingInfo> meeting;
    try {
        meeting = SessionFiles::meetingInfo(request.session, request.manifest, request.env);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // The same holds for the meeting's details: without them the title comes from the
        // manifest's name alone.
        meeting.reset();
    }
    const std::string title = MeetingNaming::name(request.manifest.name, meeting);
    // FixSources holds references, so title, screen and the lists have to stay alive until this
    // call returns; it blocks, so locals are enough.
    return fix(base,
               {.title = title,
                .corrections = lists.corrections,
                .terms = lists.terms,
                .preservingTermsFrom = request.priorFixed,
                .screenContext = screen,
                .env = request.env},
               dependencies,
               [&recording](double fraction) {
            recording.progress(fraction, "Checking words the recognizer may have misheard\u2026");
        },
               stop);
}

// Step 11's publication of `computed`.
Outcome publishFixed(const Request& request, const Computed& computed, const Transcript& base,
                     const std::optional<std::string>& notes, const WordFixRecording& recording,
                     const std::stop_token& stop) {
    // Asked a second time, since labels may have been edited while the model was answering. A
    // requested run leaves this question to the decision in publish.
    if (!request.requested) {
        if (auto problem = editedHeadProblem(request)) return recording.problem(StageResult::skipped, *problem);
    }
    const auto& counts = computed.counts;
    const std::map<std::string, std::string> details{{"transcriptID", computed.transcript.id},
                                                     {"base", base.id},
                                                     {"corrections", std::to_string(counts.corrections)},
                                                     {"terms", std::to_string(counts.terms)},
                                                     {"asked", std::to_string(computed.asked)}};
    // A revert decides the message even when other words were fixed. A total of 0 gets this far
    // when the new revision differs from an earlier fixed one, for example after the last matching
    // correction was removed from the list.
    const std::string message = carriesReviewRevert(computed.transcript) ? std::string(wordFixReviewRevertMessage)
                                : counts.total() > 0 ? "Fixed " + summary(counts) + "."
                                                     : "No misheard words to fix; the earlier fixes were undone.";
    Publication publication;
    try {
        publication = publish(computed.transcript, details, request, stop);
    } catch (const CancellationError&) {
        throw;
    } catch (const IncompletePublication& incomplete) {
        // This handler must stay ahead of the catch-all: here the new revision is already stored,
        // so the pipeline has to continue with it, whereas the catch-all reports that the old
        // transcript was kept.
        Outcome outcome = recording.problem(
            StageResult::failed, "The fixed words were saved, but publication was incomplete: " + incomplete.message());
        outcome.transcript = computed.transcript;
        outcome.speakerHeadIncomplete = true;
        return outcome;
    } catch (...) {
        return recording.problem(StageResult::failed,
                                 std::string(wordFixKeptPrefix) + "the fixed transcript could not be saved: " +
                                     errorDescription(std::current_exception()));
    }
    // A problem without an exception means the decision under the locks chose to keep the
    // transcript, so nothing was written and the stage counts as skipped.
    if (publication.problem) return recording.problem(StageResult::skipped, *publication.problem);
    Outcome outcome = recording.record(StageResult::succeeded, withNotes(message, notes, computed.timedOut > 0));
    wordFixLog().notice("Session %{public}s: fixed %{public}ld corrections and %{public}ld terms (%{public}ld asked)",
                        {request.manifest.id, std::to_string(counts.corrections), std::to_string(counts.terms),
                         std::to_string(computed.asked)});
    // The outcome from record still names the request's transcript; without this the pipeline
    // would go on with the unfixed words.
    outcome.transcript = computed.transcript;
    if (counts.total() > 0) outcome.note = note(counts);
    outcome.labelsPreserved = publication.labelsPreserved;
    return outcome;
}

// Step 10's message: the earlier term fixes are kept.
std::string keptTermsMessage(const Computed& computed, const std::optional<std::string>& notes) {
    // An unavailable model explains the unfinished check by itself, so its reason is given and the
    // notes are left out.
    if (computed.unavailable) {
        return "Kept the words fixed before: the local model cannot check the word list's often-heard-as phrases "
               "now (" +
               *computed.unavailable + ").";
    }
    return withNotes(
        "Kept the words fixed before: the local model did not finish checking the word list's often-heard-as "
        "phrases.",
        notes, computed.timedOut > 0);
}

// What the fixing gave, compared with what the session holds.
Outcome settleFixes(const Request& request, const Computed& computed, const Transcript& base,
                    const WordFixRecording& recording, const std::stop_token& stop) {
    // Stays unset when there are no notes, which withNotes takes as nothing to add; otherwise the
    // sentences are joined with single spaces in their order.
    std::optional<std::string> notes;
    for (const std::string& line : computed.notes) notes = notes ? *notes + " " + line : line;
    // This has to come before the comparisons below. The new revision starts from the unfixed
    // base, so a term whose check was not settled may be missing from it. If the current
    // transcript has 4 term fixes and one question went unanswered, publishing could drop a good
    // fix, so the current transcript stays.
    if (WordFixes::Counts::of(request.transcript).terms > 0 && !computed.termChecksComplete) {
        recording.record(StageResult::skipped, keptTermsMessage(computed, notes));
        return recording.unchanged();
    }
    const auto& counts = computed.counts;
    const bool sameSegments = request.transcript.segments == computed.transcript.segments;
    // All three are needed for "nothing to fix": no fixes in the result, no earlier fixed revision
    // to undo, and segments equal to the current ones.
    if (counts.total() == 0 && !request.transcript.fixedFrom && sameSegments) {
        // Places the model did not answer for were not checked: the notes
        // about them, never "nothing to fix".
        if (computed.timedOut > 0 && notes) return recording.record(StageResult::skipped, *notes);
        return recording.record(StageResult::succeeded, withNotes("No misheard words to fix.", notes));
    }
    // Fixing the same base again gave the same segments, so a new revision would add nothing. Only
    // the speaker head may still need to move onto the fixed transcript, as after a publication
    // that was cut short.
    if (request.transcript.fixedFrom && *request.transcript.fixedFrom == base.id && sameSegments) {
        const std::string message = "The words were already fixed (" + summary(counts) + ").";
        Outcome outcome = recording.unchanged();
        if (!request.force) {
            // The repair comes before the success is recorded, because a failed repair records its
            // own outcome and the stage may have only one.
            if (auto failed = repairedOrFailed(request, recording, "fixed", outcome.labelsPreserved, stop)) {
                return *failed;
            }
        }
        recording.record(StageResult::succeeded, withNotes(message, notes, computed.timedOut > 0));
        if (counts.total() > 0) outcome.note = note(counts);
        return outcome;
    }
    // What is left differs from the current transcript in its segments or its base, including the
    // case where earlier fixes are undone.
    return publishFixed(request, computed, base, notes, recording, stop);
}

// The outcome of `settleFixes`; when the words were asked to be fixed, places the
// model did not answer in time for leave the run partly done.
Outcome decide(const Request& request, const Computed& computed, const Transcript& base,
               const WordFixRecording& recording, const std::stop_token& stop) {
    Outcome outcome = settleFixes(request, computed, base, recording, stop);
    // Only the returned problem is set; the recorded stage result stays as it was. A requested run
    // with 2 late answers can thus be recorded as succeeded and still leave the post-processing
    // partial. A problem already present is kept, since it says more than the late answers do.
    if (computed.timedOut > 0 && request.requested && !outcome.problem) {
        outcome.problem = timedOutNote(computed.timedOut);
    }
    return outcome;
}

}  // namespace

// Goes from cheap checks to costly ones: the lists, then reverts and edited labels, then the base,
// and the model last.
Outcome run(const Request& request, const WordFixDependencies& dependencies, StageRecorder& recorder,
            std::stop_token stop) {
    WordFixRecording recording(request, recorder);
    CorrectionList corrections;
    WordList wordList;
    try {
        corrections = dependencies.corrections();
        wordList = dependencies.wordList();
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // Progress and start time are normally set after the lists are loaded, so this path sets
        // them itself before recording the failure.
        const auto error = std::current_exception();
        recording.progress(0, "Fixing misheard words\u2026");
        recording.start();
        return recording.problem(StageResult::failed, std::string(wordFixKeptPrefix) + errorDescription(error));
    }
    const CorrectionList terms(wordList.heardAsPairs());
    // Leaves without progress or a record when there is nothing to apply. Empty lists alone are
    // not enough: a transcript with fixedFrom may carry fixes that now have to be undone,
    // priorFixed may hold terms to carry over, and a requested run is owed an outcome.
    if (corrections.entries().empty() && terms.entries().empty() && !request.transcript.fixedFrom &&
        !request.priorFixed && !request.requested) {
        return recording.unchanged();
    }
    recording.progress(0, "Fixing misheard words\u2026");
    recording.start();
    if (stop.stop_requested()) throw CancellationError();
    if (!request.requested) {
        // An automatic run does not touch words the user changed back in Review; it only brings
        // the speaker head along if that is needed. An explicit request goes past this and fixes
        // afresh.
        if (carriesReviewRevert(request.transcript)) {
            Outcome outcome = recording.unchanged();
            if (auto failed = repairedOrFailed(request, recording, "reverted", outcome.labelsPreserved, stop)) {
                return *failed;
            }
            recording.record(StageResult::skipped, wordFixReviewRevertMessage);
            return outcome;
        }
        // Checked before the model is asked, so that no time is spent on a revision that could not
        // be published.
        if (auto problem = editedHeadProblem(request)) return recording.problem(StageResult::skipped, *problem);
    }
    Transcript base = request.transcript;
    // Starting from the unfixed revision keeps fixes from piling up: a correction since removed
    // from the list simply does not show up in the new result. Without fixedFrom the current
    // transcript is its own base.
    if (request.transcript.fixedFrom) {
        try {
            base = SessionFiles::transcript(*request.transcript.fixedFrom, request.session, request.env);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            return recording.problem(StageResult::failed,
                                     std::string(wordFixKeptPrefix) +
                                         "the transcript its words were fixed from cannot be read: " +
                                         errorDescription(std::current_exception()));
        }
    }
    const Computed computed =
        fixFromBase(request, base, FixLists{corrections, terms}, dependencies, recording, stop);
    return decide(request, computed, base, recording, stop);
}

// With a total of 3, no corrections and 3 terms it gives "3 misheard words: 3 word-list terms". A
// kind with a count of 0 is left out, and the total stands alone when both are.
std::string summary(const WordFixes::Counts& counts) {
    const std::int64_t total = counts.total();
    std::string text = total == 1 ? "1 misheard word" : std::to_string(total) + " misheard words";
    std::vector<std::string> parts;
    if (counts.corrections >= 1) parts.push_back(std::to_string(counts.corrections) + " by corrections");
    if (counts.terms == 1) parts.push_back("1 word-list term");
    if (counts.terms > 1) parts.push_back(std::to_string(counts.terms) + " word-list terms");
    for (std::size_t index = 0; index < parts.size(); ++index) text += (index == 0 ? ": " : ", ") + parts[index];
    return text;
}

std::string note(const WordFixes::Counts& counts) {
    const std::int64_t total = counts.total();
    return total == 1 ? "Fixed 1 misheard word." : "Fixed " + std::to_string(total) + " misheard words.";
}

// Walks backwards one base at a time. With events giving B the base A and then C the base B, a
// start at C yields C, B, A.
std::vector<std::string> correctionChain(const std::string& transcriptID, const std::vector<ArchiveEvent>& events) {
    std::vector<std::string> chain{transcriptID};
    while (true) {
        // Searching from the end finds the newest event that names the last id, so a later event
        // overrides an earlier one for the same transcript.
        const auto linking = std::find_if(events.rbegin(), events.rend(), [&chain](const ArchiveEvent& event) {
            if (event.kind != MeetingEventKind::wordsFixed && event.kind != MeetingEventKind::liveHintsApplied &&
                event.kind != MeetingEventKind::transcriptEdited) {
                return false;
            }
            const auto named = event.details.find("transcriptID");
            return named != event.details.end() && named->second == chain.back();
        });
        if (linking == events.rend()) return chain;
        const auto base = linking->details.find("base");
        if (base == linking->details.end() || base->second.empty()) return chain;
        // Every id added is new to the chain and comes from an event, so the loop ends. If C has
        // base B and B has base C, the result is C, B.
        if (std::find(chain.begin(), chain.end(), base->second) != chain.end()) return chain;
        chain.push_back(base->second);
    }
}

// The chain starts with transcriptID and only grows, so back() is valid even without events.
std::string unfixedID(const std::string& transcriptID, const std::vector<ArchiveEvent>& events) {
    return correctionChain(transcriptID, events).back();
}

}  // namespace auren::WordFixStage
