/*
 * Turns the facts callers pass in into decisions about background final transcripts and into the
 * texts shown for them. `next` picks from the queue, `nextPresent` repeats it until the picked
 * folder exists, and `passEnded` sorts the exit code and error text of a finished pass into done,
 * retry or keep. A session's reservation holds back its queued item in `next` and shapes the
 * answers of `offersRunNow` and `stateText`. Nothing is remembered between calls, so callers must
 * apply the results to the queue and to the delayed sessions themselves.
 */
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"

#include <algorithm>

#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/PostProcessing/StageResult.hpp"
#include "AurenCore/Text/WhitespaceEdges.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"

namespace auren::DeepTranscriptionSchedule {

namespace {

// Searched for as an exact, case-sensitive part of the error text; if the command's wording
// changes, `passEnded` takes a held session for a finished pass.
constexpr std::string_view sessionHeldText = "processing this session";
constexpr std::string_view ellipsis = "\u2026";

// The pointer leads into `queue.items` and is good only until that vector changes.
const DeepTranscriptionQueue::Item* firstItemOf(const DeepTranscriptionQueue& queue, std::string_view sessionID) {
    const auto found = std::ranges::find_if(
        queue.items, [&](const DeepTranscriptionQueue::Item& item) { return item.sessionID == sessionID; });
    return found == queue.items.end() ? nullptr : &*found;
}

// A line of the standard error without its spaces and tabs at both ends.
std::string_view withoutBlankEdges(std::string_view line) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // A character other than a blank exists at this point, so the second search always finds one:
    // "  ab " gives first 2, last 3 and length 2.
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// The last line of `errors` that is not a progress line, or none.
std::optional<std::string> lastErrorLine(std::string_view errors) {
    std::optional<std::string> last;
    std::size_t start = 0;
    while (start <= errors.size()) {
        // A carriage return ends a line too, so each redraw of a progress line is judged alone:
        // "Error: no model\n40%\r80%" gives "Error: no model". Without a further line end, `end`
        // is the size, and the next `start` lies past it and ends the loop.
        const std::size_t end = std::min(errors.find_first_of("\r\n", start), errors.size());
        const std::string_view line = withoutBlankEdges(errors.substr(start, end - start));
        if (!line.empty() && !line.ends_with('%') && !line.ends_with(ellipsis)) last = std::string(line);
        start = end + 1;
    }
    return last;
}

}  // namespace

Power power(std::optional<bool> onBattery) {
    if (!onBattery) return Power::unknown;
    return *onBattery ? Power::battery : Power::ac;
}

Decision next(const DeepTranscriptionQueue& queue, const Situation& situation) {
    if (situation.running || situation.meetingBusy || !situation.modelInstalled) return Decision::idle();
    std::vector<const DeepTranscriptionQueue::Item*> eligible;
    for (const auto& item : queue.items) {
        // An item whose session has a reservation waits for `resolveRunNow`, which may still
        // change its path and make it run-now.
        if (situation.inUse.contains(item.sessionID) || situation.delayed.contains(item.sessionID) ||
            queue.isPending(item.sessionID)) {
            continue;
        }
        eligible.push_back(&item);
    }
    if (eligible.empty()) return Decision::idle();
    // Searched before the feature and power checks, so a run-now item passes both. With automatic
    // A ahead of run-now B on battery, B runs; with A alone, the answer is to wait for power.
    const auto runNow = std::ranges::find_if(eligible, [](const auto* item) { return item->runNow; });
    if (runNow != eligible.end()) return Decision::run((*runNow)->sessionID);
    if (!situation.enabled) return Decision::idle();
    if (situation.power == Power::battery) return Decision::waitForPower();
    return Decision::run(eligible.front()->sessionID);
}

Decision nextPresent(DeepTranscriptionQueue& queue, const Situation& situation,
                     const std::function<bool(const std::string& path)>& exists) {
    // Each further round has removed the session just picked, so the loop ends at the latest when
    // no items are left. The decision owns its copy of the ID, which therefore outlives the
    // removed item.
    for (;;) {
        Decision decision = next(queue, situation);
        if (decision.kind != Decision::Kind::run) return decision;
        const auto* item = firstItemOf(queue, decision.sessionID);
        if (item != nullptr && exists(item->path)) return decision;
        queue.remove(decision.sessionID);
    }
}

bool forces(const DeepTranscriptionQueue::Item& item) { return item.runNow; }

std::vector<Candidate> reconcile(const std::vector<Candidate>& candidates, std::optional<Date> enabledSince,
                                 const std::set<std::string>& considered, const DeepTranscriptionQueue& queue) {
    std::vector<Candidate> kept;
    if (!enabledSince) return kept;
    for (const auto& candidate : candidates) {
        if (candidate.finished && candidate.transcribable && !candidate.hasDeepTranscript &&
            candidate.createdAt >= *enabledSince && !considered.contains(candidate.sessionID) &&
            !queue.contains(candidate.sessionID)) {
            kept.push_back(candidate);
        }
    }
    return kept;
}

bool reconcilesOnModelChange(const std::optional<std::string>& from, std::string_view to) {
    // An unknown earlier state counts as not installed, while installed to installed is no change.
    return to == "installed" && from != "installed";
}

bool queuesAfterMeeting(const MeetingEnd& meeting) {
    return meeting.enabled && meeting.modelInstalled && meeting.transcribable && !meeting.queued &&
           !meeting.considered;
}

bool offersRunNow(std::string_view sessionID, const DeepTranscriptionQueue& queue,
                  const std::optional<std::string>& running) {
    if (running == sessionID) return false;
    if (queue.isPending(sessionID)) return false;
    // An automatic item still gets the offer, since a request can promote it to run-now.
    if (const auto* item = firstItemOf(queue, sessionID)) return !item->runNow;
    return true;
}

bool isFinished(SessionState state, bool audioDeleted) { return !audioDeleted && sessionStateIsFinished(state); }

PassEnd passEnded(std::int32_t code, bool preempted, std::string_view errors) {
    if (code == 0) return PassEnd::done();
    // Code 143 without `preempted` was not the caller's doing and falls through to done, so the
    // meeting leaves the queue.
    if (code == terminatedExitCode && preempted) return PassEnd::keepPreempted();
    if (code == 1) {
        // The lock's message is looked for first, so it decides when both texts appear.
        if (errors.find(DeepTranscriptionLock::busyMessage) != std::string_view::npos) {
            return PassEnd::retryLater(true);
        }
        if (errors.find(sessionHeldText) != std::string_view::npos) return PassEnd::retryLater(false);
    }
    return PassEnd::done();
}

std::optional<std::string> stateText(std::string_view sessionID, const DeepTranscriptionQueue& queue,
                                     const ListFacts& facts) {
    if (facts.running == sessionID) return inProgressText;
    const auto* item = firstItemOf(queue, sessionID);
    const bool reserved = queue.isPending(sessionID);
    if (item == nullptr && !reserved) return std::nullopt;
    // Only asked while this app runs no pass, since the held job lock could otherwise be that of
    // its own pass.
    if (!facts.running && facts.otherPassRunning) return waitingForOtherText;
    // A reservation is a run-now request, so its meeting is never shown as waiting for power, even
    // when its item is still automatic.
    if (item == nullptr || reserved) return queuedText;
    if (!item->runNow && facts.power == Power::battery) return waitsForPowerText;
    return queuedText;
}

std::string failureText(std::int32_t code, const std::optional<PostProcessingRecord>& record,
                        std::string_view errors) {
    if (record) {
        std::string messages;
        for (const auto& outcome : record->stages) {
            // A skipped stage is normally no failure, but a skipped final transcript means the
            // pass did not produce what it was run for.
            const bool counts = outcome.result == StageResult::failed ||
                                (outcome.result == StageResult::skipped &&
                                 outcome.stage == PostProcessingStage::deepTranscription);
            if (!counts || !outcome.message) continue;
            const std::string message = WhitespaceEdges::of(*outcome.message).core;
            if (message.empty()) continue;
            if (!messages.empty()) messages += '\n';
            messages += message;
        }
        // A record without a usable message falls through to the error text instead of giving an
        // empty reason.
        if (!messages.empty()) return messages;
    }
    if (std::optional<std::string> line = lastErrorLine(errors)) {
        constexpr std::string_view prefix = "Error: ";
        if (line->starts_with(prefix)) line->erase(0, prefix.size());
        return std::move(*line);
    }
    // Codes above 128 are read as 128 plus the signal number: 137 gives signal 9, while 128 itself
    // is still reported as a code.
    if (code <= 128) return "The command ended with code " + std::to_string(code) + ".";
    return "The command stopped unexpectedly (signal " + std::to_string(code - 128) + ").";
}

}  // namespace auren::DeepTranscriptionSchedule
