/*
 * Runs a summary from transcript to finished draft. A meeting that fits in one part goes straight
 * to the final request; otherwise each part is turned into notes, the notes are condensed until
 * they fit, and the final request is made from them. Requests to the model pass through call,
 * which races them against a time limit and sorts the outcome into an answer, no answer, or an
 * exception. A prompt too large for the model surfaces as contextExceeded, and the callers respond
 * with smaller input or a fallback. One RunState is handed along by reference to carry the stop
 * token and the counters.
 */
#include <algorithm>
#include <exception>
#include <memory>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/ModelRace.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryModelError.hpp"

// One summary run: requests raced against their time limit, notes on each
// part, condensing, and the final request.

namespace auren {

// Lives for one summarize call and is touched only by the run itself, never by the request inside
// a race. The parts counter includes skipped ones, and it counts the halves of a divided part
// separately, so it can exceed the number of parts first cut.
struct MeetingSummarizer::RunState {
    std::stop_token stop;
    std::int64_t calls = 0;
    std::int64_t skippedParts = 0;
    std::int64_t parts = 0;
    std::int64_t timeoutsInARow = 0;

    void checkStop() const {
        if (stop.stop_requested()) throw CancellationError();
    }

    void skipPart() {
        parts += 1;
        skippedParts += 1;
    }
};

// Written by the request (on a worker thread, possibly after its race was
// decided) and read by the run.
class MeetingSummarizer::ErrorBox {
public:
    void store(std::exception_ptr error) {
        const MutexLock lock(mutex_);
        error_ = std::move(error);
    }

    // Leaves the box empty, so a stored error is handed out once.
    std::exception_ptr take() {
        const MutexLock lock(mutex_);
        return std::exchange(error_, nullptr);
    }

private:
    Mutex mutex_;
    std::exception_ptr error_ AUREN_GUARDED_BY(mutex_);
};

namespace {

// Who the meeting names: its people, then every speaker of its lines.
std::vector<std::string> summaryNames(const MeetingSummaryInput& input) {
    // Names from the lines follow in the order they first speak, each added only if not yet
    // present.
    std::vector<std::string> names = input.people;
    for (const MeetingSummaryLine& line : input.lines) {
        if (std::find(names.begin(), names.end(), line.speaker) == names.end()) names.push_back(line.speaker);
    }
    return names;
}

}  // namespace

// For the kinds with their own message the pointer is into this object and is valid only as long
// as it lives; the others return literals.
const char* MeetingSummarizer::Failure::what() const noexcept {
    switch (kind_) {
        case Kind::tooManyFailures:
        case Kind::unusableAnswer: return message_.c_str();
        case Kind::emptyTranscript: return "This meeting's transcript has no words to summarize.";
        case Kind::timedOut: return "The local model did not answer in time.";
        case Kind::busy: return "The local model is busy; try again later.";
    }
    return message_.c_str();
}

// An empty result means a refusal or a time-out below the limit, and timeoutsInARow tells them
// apart: it is above 0 only after a time-out. Stop, a busy model and too many time-outs throw. A
// contextExceeded error passes through unchanged, because only the caller knows how to make its
// input smaller.
template <class Answer>
std::optional<Answer> MeetingSummarizer::call(
    RunState& run, const std::function<Answer(const std::string&, const std::string&, std::stop_token)>& request,
    const MeetingSummaryModel::TimeLimitFunction& limit, std::string instructions, std::string prompt) const {
    run.checkStop();
    run.calls += 1;
    // A request's own limit can lengthen the wait but not shorten it below callTimeout. It is
    // worked out here because the strings are moved into the race next.
    const std::chrono::nanoseconds timeout = limit ? std::max(callTimeout, limit(instructions, prompt)) : callTimeout;
    // The request may run on after the race: it owns its copies.
    auto box = std::make_shared<ErrorBox>();
    auto race = ModelRace::firstOf(
        timeout,
        [box, request, instructions = std::move(instructions), prompt = std::move(prompt)](std::stop_token token) {
            try {
                return request(instructions, prompt, std::move(token));
            } catch (...) {
                // The race reports only that the request failed, so the exception itself travels
                // in the box. It must be stored before the rethrow, or the run could look before
                // it is there.
                box->store(std::current_exception());
                throw;
            }
        },
        run.stop);
    // A stop wins over the outcome: even an answer that has just arrived is dropped.
    run.checkStop();

    using Kind = typename ModelRace::Race<Answer>::Kind;
    switch (race.kind()) {
        case Kind::value:
            run.timeoutsInARow = 0;
            return std::move(*race.value());
        case Kind::timedOut:
            run.timeoutsInARow += 1;
            if (run.timeoutsInARow < maximumTimeoutsInARow) return std::nullopt;
            throw Failure::timedOut();
        case Kind::failed: break;
    }
    // Any failure breaks the row of time-outs, a refusal included; final depends on this to know a
    // refusal from a time-out.
    run.timeoutsInARow = 0;
    const std::exception_ptr error = box->take();
    // A failed race with an empty box has no error to report and is treated as cancelled.
    if (!error) throw CancellationError();
    try {
        // Exceptions of other types are not caught here and leave call as they are.
        std::rethrow_exception(error);
    } catch (const MeetingSummaryModelError& modelError) {
        switch (modelError.kind()) {
            case MeetingSummaryModelError::Kind::refused: return std::nullopt;
            case MeetingSummaryModelError::Kind::busy: throw Failure::busy();
            case MeetingSummaryModelError::Kind::contextExceeded: throw;
        }
        throw;
    }
}

// Notes for one part, or an empty list once the part is counted as skipped. Each end of the
// recursion adds exactly one to the parts counter, so a divided part is counted by its pieces and
// not for itself.
std::vector<std::string> MeetingSummarizer::partNotes(const Part& part, std::size_t index, std::size_t of,
                                                      const MeetingSummaryInput& input, RunState& run,
                                                      int depth) const {
    std::optional<MeetingSummaryNotes> answer;
    try {
        answer = call(run, model.notes, model.notesTimeLimit, notesInstructions(input.language),
                      notesPrompt(part, index, of));
    } catch (const MeetingSummaryModelError& error) {
        if (error.kind() != MeetingSummaryModelError::Kind::contextExceeded) throw;
        // Depths 0 and 1 may divide and depth 2 may not, so one part becomes at most 4 pieces and
        // costs at most 1 + 2 + 4 = 7 requests.
        const auto cut = depth <= 1 ? halves(part) : std::nullopt;
        if (!cut) {
            run.skipPart();
            return {};
        }
        run.checkStop();
        // The first half is asked first and its notes stay in front, which keeps the order of the
        // meeting. If one half is skipped, the notes of the other still count.
        std::vector<std::string> notes = partNotes(cut->first, index, of, input, run, depth + 1);
        run.checkStop();
        std::vector<std::string> second = partNotes(cut->second, index, of, input, run, depth + 1);
        notes.insert(notes.end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
        return notes;
    }
    if (!answer) {
        run.skipPart();
        return {};
    }
    std::vector<std::string> notes = MeetingSummaryDraft::cleanList(answer->notes, notesLimit);
    // A single note that reads as a refusal discards the whole list, even when the refused flag is
    // not set.
    if (notes.empty() || answer->refused || std::any_of(notes.begin(), notes.end(), MeetingSummaryDraft::isRefusal)) {
        run.skipPart();
        return {};
    }
    run.parts += 1;
    return notes;
}

// Asks the model to shorten the notes for a limited number of rounds, then drops notes without it.
// Notes that already fit come back unchanged and cost no request.
MeetingSummarizer::NoteLists MeetingSummarizer::condense(NoteLists notes, const MeetingSummaryInput& input,
                                                         RunState& run) const {
    const std::int64_t limit = budget(model.contextTokens);
    for (int round = 0; round < condenseRounds && estimatedTokens(notesText(notes)) > limit; ++round) {
        NoteLists condensed;
        for (const NoteLists& batch : batches(notes, limit)) {
            run.checkStop();
            std::vector<std::string> list = condenseBatch(batch, input, run);
            // Without a usable answer the batch keeps some of its own notes. The limit is at least
            // the number of lists, and roundRobin takes first notes first, so no list in the batch
            // disappears entirely.
            if (list.empty())
                list = roundRobin(batch, std::max<std::int64_t>(static_cast<std::int64_t>(notesLimit),
                                                                static_cast<std::int64_t>(batch.size())));
            condensed.push_back(std::move(list));
        }
        notes = std::move(condensed);
    }
    while (estimatedTokens(notesText(notes)) > limit) {
        // The first of the longest lists gives up its last note.
        const auto longest = std::max_element(notes.begin(), notes.end(),
                                              [](const auto& a, const auto& b) { return a.size() < b.size(); });
        // Every list keeps at least one note, so the result can still be over the limit;
        // finalFromNotes handles it if the model then rejects it. The end test must come first,
        // before longest is read.
        if (longest == notes.end() || longest->size() < 2) break;
        longest->pop_back();
    }
    return notes;
}

// An empty list means that no usable notes came back, whether from a refusal, a time-out or a
// batch too large for the model. Callers then fall back on roundRobin, so none of these ends the
// run by itself.
std::vector<std::string> MeetingSummarizer::condenseBatch(const NoteLists& batch, const MeetingSummaryInput& input,
                                                          RunState& run) const {
    std::optional<MeetingSummaryNotes> answer;
    try {
        answer = call(run, model.notes, model.notesTimeLimit, condenseInstructions(input.language),
                      condensePrompt(batch));
    } catch (const MeetingSummaryModelError& error) {
        if (error.kind() != MeetingSummaryModelError::Kind::contextExceeded) throw;
        return {};
    }
    if (!answer || answer->refused) return {};
    std::vector<std::string> notes = MeetingSummaryDraft::cleanList(answer->notes, notesLimit);
    if (std::any_of(notes.begin(), notes.end(), MeetingSummaryDraft::isRefusal)) return {};
    // An answer that merely repeats one list would lose what the other lists say.
    if (copiesOneList(notes, batch)) return {};
    return notes;
}

// True when a single list accounts for all condensed notes. For lists [a, b] and [c], the answer
// [a, b] is a copy but [a, c] is not. The early return matters: all_of is true for an empty
// answer, and with one list there is nothing else to lose.
bool MeetingSummarizer::copiesOneList(const std::vector<std::string>& condensed, const NoteLists& batch) {
    if (batch.size() < 2 || condensed.empty()) return false;
    return std::any_of(batch.begin(), batch.end(), [&](const std::vector<std::string>& list) {
        return std::all_of(condensed.begin(), condensed.end(), [&](const std::string& note) {
            return std::any_of(list.begin(), list.end(),
                               [&](const std::string& taken) { return MeetingSummaryDraft::repeats(note, taken); });
        });
    });
}

// Makes the final request from either transcript lines or notes and checks the answer. Unusable
// answers throw Failure, while contextExceeded goes up to the caller, which can retry with less.
MeetingSummaryDraft MeetingSummarizer::final(const FinalSource& source, const MeetingSummaryInput& input,
                                             RunState& run) const {
    const bool fromNotes = std::holds_alternative<NoteLists>(source);
    std::string body;
    if (const Part* lines = std::get_if<Part>(&source)) {
        for (std::size_t i = 0; i < lines->size(); ++i) {
            // Lines take the same "speaker: text" form that the estimates in parts assume.
            if (i > 0) body += '\n';
            body += (*lines)[i].speaker;
            body += ": ";
            body += (*lines)[i].text;
        }
    } else {
        body = notesText(std::get<NoteLists>(source));
    }
    const std::string instructions = summaryInstructions(input.language, fromNotes);
    const std::string prompt = summaryPrompt(fenced(body), fromNotes, input.durationSeconds, input.people);
    // The repeat cannot go on forever: call throws once the time-outs in a row reach their
    // maximum.
    for (;;) {
        const std::optional<MeetingSummaryDraft> answer =
            call(run, model.summary, model.summaryTimeLimit, instructions, prompt);
        if (!answer) {
            // A time-out below the limit is asked again; a refusal is final.
            if (run.timeoutsInARow > 0) continue;
            throw Failure::unusableAnswer(std::string(Failure::notSummarized));
        }
        // Cleaning comes before the refused flag is looked at, so when both apply the failure
        // carries the cleaning problem's message.
        MeetingSummaryDraft::Cleaning cleaning = answer->cleaned();
        if (const auto* problem = std::get_if<MeetingSummaryDraft::Problem>(&cleaning))
            throw Failure::unusableAnswer(problem->message);
        if (answer->refused) throw Failure::unusableAnswer(std::string(Failure::declined));
        MeetingSummaryDraft draft = std::get<MeetingSummaryDraft>(std::move(cleaning));
        if (const auto problem = draft.titleIsOnlyAName(summaryNames(input)))
            throw Failure::unusableAnswer(problem->message);
        return draft;
    }
}

// Repeats the final request with ever shorter notes while the model finds them too long. Each
// round halves the notes and reduces each half to one list, so two lists remain after the first
// retry.
MeetingSummaryDraft MeetingSummarizer::finalFromNotes(NoteLists notes, const MeetingSummaryInput& input,
                                                      RunState& run) const {
    notes = condense(std::move(notes), input, run);
    for (;;) {
        try {
            return final(notes, input, run);
        } catch (const MeetingSummaryModelError& error) {
            if (error.kind() != MeetingSummaryModelError::Kind::contextExceeded) throw;
        }
        const std::int64_t before = estimatedTokens(notesText(notes));
        const auto cut = noteHalves(notes);
        if (!cut) throw Failure::unusableAnswer(std::string(Failure::notesDidNotFit));
        NoteLists smaller;
        // The pointers lead into cut, which outlives the loop, so neither half is copied.
        for (const NoteLists* half : {&cut->first, &cut->second}) {
            run.checkStop();
            std::vector<std::string> list = condenseBatch(*half, input, run);
            if (list.empty()) {
                std::size_t count = 0;
                for (const auto& l : *half) count += l.size();
                // Half of the notes are kept, rounded down but at least one: 7 notes leave 3.
                list = roundRobin(*half, std::max<std::int64_t>(static_cast<std::int64_t>(count / 2), 1));
            }
            smaller.push_back(std::move(list));
        }
        // The estimate must fall in every round. This is what makes the outer loop end, as notes
        // that stopped shrinking would be rejected again and again.
        if (estimatedTokens(notesText(smaller)) >= before)
            throw Failure::unusableAnswer(std::string(Failure::notesDidNotFit));
        notes = std::move(smaller);
    }
}

// The clock and the counters start here, so the stats cover the whole run. Failures leave as
// exceptions; a returned result always holds a draft.
MeetingSummarizer::Result MeetingSummarizer::summarize(const MeetingSummaryInput& input, std::stop_token stop) const {
    const auto start = now();
    RunState run{.stop = std::move(stop)};
    std::vector<Part> cut = parts(input.lines, budget(model.contextTokens));
    if (cut.empty()) throw Failure::emptyTranscript();

    std::optional<MeetingSummaryDraft> draft;
    bool direct = false;
    if (cut.size() == 1) {
        // One part is tried without the notes step. Only contextExceeded falls through to it; any
        // other failure ends the run, since notes are not a second try for a bad answer.
        try {
            draft = final(cut.front(), input, run);
            direct = true;
        } catch (const MeetingSummaryModelError& error) {
            if (error.kind() != MeetingSummaryModelError::Kind::contextExceeded) throw;
        }
        if (!draft) {
            auto halved = halves(cut.front());
            if (!halved) throw Failure::unusableAnswer(std::string(Failure::transcriptDidNotFit));
            // From here the meeting counts as two parts, and partNotes may divide each of them
            // further.
            cut = {std::move(halved->first), std::move(halved->second)};
        }
    }
    if (!draft) {
        NoteLists kept;
        for (std::size_t index = 0; index < cut.size(); ++index) {
            run.checkStop();
            std::vector<std::string> notes = partNotes(cut[index], index, cut.size(), input, run, 0);
            // Skipped parts leave no empty list behind, so kept holds only lists with notes, and
            // their later numbering closes the gaps.
            if (!notes.empty()) kept.push_back(std::move(notes));
        }
        // Fails when more than half of the parts were skipped: with 10 parts, 5 skipped pass (10 <
        // 10 is false) and 6 do not (10 < 12).
        if (run.parts < 2 * run.skippedParts || kept.empty())
            throw Failure::tooManyFailures(std::to_string(run.skippedParts) + " of " + std::to_string(run.parts) +
                                           " parts of the meeting gave no notes.");
        draft = finalFromNotes(std::move(kept), input, run);
    }

    MeetingSummaryStats stats;
    // The direct path never touches run.parts, which is still 0 there, so the one part is stated
    // here.
    stats.parts = direct ? 1 : run.parts;
    stats.calls = run.calls;
    stats.skippedParts = run.skippedParts;
    stats.seconds = std::chrono::duration<double>(now() - start).count();
    return Result{std::move(*draft), stats};
}

}  // namespace auren
