/*
 * Drains a queue of finalized phrases and behind marks into the meeting's event callback, one item
 * at a time. An event that throws becomes a hole, kept as the earliest time per reason in state
 * shared under stateMutex_. When nothing more is waiting, and once more after the queue ends, the
 * holes are sent as behind events; one that fails again stays for the next attempt.
 */
#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/LiveTracks/LiveTrack.hpp"

namespace auren {

namespace {

using Details = std::map<std::string, std::string>;

Details behindDetails(const std::string& track, double from, const std::string& reason) {
    return {{"track", track}, {"from", NumberText::describe(from)}, {"reason", reason}};
}

Details finalizedDetails(const std::string& track, const TranscriptSegment& segment) {
    Details details{{"track", track},
                    {"text", segment.text},
                    {"start", NumberText::describe(segment.start)},
                    {"end", NumberText::describe(segment.end)},
                    {"segmentID", segment.id}};
    try {
        details["words"] = AurenJSON::encode(nlohmann::json(segment.words), false);
    } catch (const std::exception&) {
        // Words that JSON cannot hold (a time that is not finite) are left
        // out; the phrase is still journaled.
    }
    return details;
}

// Ascending time (NaN last), equal times by reason.
bool holeBefore(const std::pair<double, std::string>& a, const std::pair<double, std::string>& b) {
    const bool aNaN = std::isnan(a.first);
    const bool bNaN = std::isnan(b.first);
    // When exactly one time is NaN, a goes first just when b is the NaN. Comparing NaN with <
    // alone would break the strict ordering std::sort requires.
    if (aNaN != bNaN) return bNaN;
    if (!aNaN && a.first != b.first) return a.first < b.first;
    return a.second < b.second;
}

}  // namespace

void LiveTrack::runJournal(const std::weak_ptr<LiveTrack>& weak,
                           const std::shared_ptr<WorkQueue<JournalItem>>& journal) {
    // Lives as long as the loop, so however many events fail, one message is reported per run.
    bool warned = false;
    while (auto item = journal->next()) {
        // Locked anew for each item and let go before the next wait, so a queue with nothing in it
        // does not keep the track alive.
        const auto self = weak.lock();
        if (!self) return;
        if (const auto error = self->journalItem(*item)) self->reportJournalFailure(error, warned);
        const auto waiting = journal->snapshot();
        // Holes wait until the backlog is through, so the queued items are tried first.
        if (waiting.head < waiting.stored) continue;
        if (const auto error = self->recordJournalHoles()) self->reportJournalFailure(error, warned);
    }
    if (const auto self = weak.lock()) {
        if (const auto error = self->recordJournalHoles()) self->reportJournalFailure(error, warned);
    }
}

// Hands a failure back instead of throwing, so that one failed event does not end the loop in
// runJournal.
std::exception_ptr LiveTrack::journalItem(const JournalItem& item) {
    return std::visit(
        Overloaded{
            [&](const FinalizedItem& finalized) -> std::exception_ptr {
                std::exception_ptr failure;
                try {
                    p_.events(MeetingEventKind::transcriptFinalized, finalizedDetails(p_.track, finalized.segment));
                } catch (...) {
                    failure = std::current_exception();
                    noteJournalHole(finalized.segment.start, "journalWriteFailed");
                }
                // Runs after a failed event too: the volatile text must learn that this phrase is
                // done with even when only a hole records it.
                releaseVolatile(finalized.segment.id);
                return failure;
            },
            [&](const BehindItem& behind) -> std::exception_ptr {
                try {
                    p_.events(MeetingEventKind::transcriptionBehind, behindDetails(p_.track, behind.from, behind.reason));
                } catch (...) {
                    noteJournalHole(behind.from, behind.reason);
                    return std::current_exception();
                }
                return nullptr;
            },
        },
        item);
}

void LiveTrack::reportJournalFailure(const std::exception_ptr& error, bool& warned) const {
    if (warned) return;
    warned = true;
    p_.reporter.message("Could not persist live text: " + clause(error) + ".");
}

void LiveTrack::releaseVolatile(const std::string& segmentID) {
    MutexLock lock(stateMutex_);
    if (state_.volatileText.journaled(segmentID)) publishVolatile();
}

void LiveTrack::noteJournalHole(double from, const std::string& reason) {
    MutexLock lock(stateMutex_);
    // emplace leaves an existing entry alone, so the next line lowers it when needed: 12.0, then
    // 8.5, then 20.0 for one reason leaves 8.5.
    const auto [entry, added] = state_.unjournaled.emplace(reason, from);
    if (!added && from < entry->second) entry->second = from;
}

std::exception_ptr LiveTrack::recordJournalHoles() {
    std::vector<std::pair<double, std::string>> holes;
    {
        // Copied so that the events below run without the lock, which finalized and
        // noteJournalHole also take.
        MutexLock lock(stateMutex_);
        for (const auto& [reason, from] : state_.unjournaled) holes.emplace_back(from, reason);
    }
    std::sort(holes.begin(), holes.end(), holeBefore);
    std::exception_ptr last;
    for (const auto& [from, reason] : holes) {
        try {
            p_.events(MeetingEventKind::transcriptionBehind, behindDetails(p_.track, from, reason));
        } catch (...) {
            last = std::current_exception();
            // Skips the erase, so this hole is kept while the remaining ones are still tried.
            continue;
        }
        // A hole of the same reason noted earlier meanwhile stays for the
        // next flush.
        MutexLock lock(stateMutex_);
        const auto entry = state_.unjournaled.find(reason);
        // After sending 8.5, an entry lowered to 6.0 meanwhile stays, while one still at 8.5 goes.
        // The negated < also erases a NaN entry, which >= would keep forever.
        if (entry != state_.unjournaled.end() && !(entry->second < from)) state_.unjournaled.erase(entry);
    }
    return last;
}

}  // namespace auren
