/*
 * Writes dictated text into its destination piece by piece and settles the result at the end.
 * `stream` finds what is new and either submits it to the session's pipeline, which comes back
 * through `deliver`, or writes it at once; both ways meet in `writeStreamed`. The session carries
 * the progress: `insertedText` grows with each written chunk, while `stop` drops the target and
 * records a reason, which ends streaming. `finish` compares the final text with `insertedText` and
 * writes only what is missing.
 */
#include "AurenAppModel/Dictation/Streaming/DictationStreamWriter.hpp"

#include <utility>

#include "AurenAppModel/Dictation/Control/DictationStatusFlow.hpp"
#include "AurenCore/DictationText/DictationTextPipeline.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

// Lets the methods call the closures unchecked, as an empty `std::function` throws when called.
template <class Function, class Fallback>
void fillStreamStep(Function& function, Fallback fallback) {
    if (!function) function = std::move(fallback);
}

// Counts UTF-16 units, not bytes: "é" is two bytes in UTF-8 but one unit. The log gets this number
// and not the dictated words.
std::string streamedUnits(const std::string& text) { return std::to_string(UTF16::units(text).size()); }

std::string streamedOutcome(const InsertionOutcome& outcome) {
    switch (outcome.kind) {
        case InsertionOutcome::Kind::inserted:
            return "inserted";
        case InsertionOutcome::Kind::typed:
            return "typed";
        case InsertionOutcome::Kind::needsCopy:
            return "needsCopy(" + outcome.reason + ")";
        case InsertionOutcome::Kind::targetChanged:
            return "targetChanged(" + outcome.reason + ")";
        case InsertionOutcome::Kind::unverified:
            return "unverified(" + outcome.reason + ")";
    }
    // Reached only by a value outside the listed kinds.
    return {};
}

// Breaks inside the text stay, and so do spaces: "\n next\n" becomes " next".
std::string withoutLineBreaksAtEnds(const std::string& text) {
    return Unicode::trimmed(text, [](char32_t point) {
        return point == U'\n' || point == U'\r' || point == 0x0B || point == 0x0C || point == 0x85 ||
               point == 0x2028 || point == 0x2029;
    });
}

}  // namespace

// `fields` may stay empty; `write` and `writeStreamed` check it themselves.
DictationStreamWriter::DictationStreamWriter(DictationStreamContext context) : context_(std::move(context)) {
    if (!context_.state) context_.state = std::make_shared<DictationSwitchState>();
    if (!context_.session) context_.session = std::make_shared<DictationSessionState>();
    fillStreamStep(context_.removeFillers, [] { return true; });
    fillStreamStep(context_.locale, [] { return std::string(); });
    fillStreamStep(context_.corrections, [] { return CorrectionList(); });
    fillStreamStep(context_.conclude, [](const InsertionOutcome&, const std::string&, bool) {});
}

std::string DictationStreamWriter::cleanedForStreaming(const std::string& text) const {
    const std::shared_ptr<DictationFixRun>& pipeline = context_.session->fixPipeline;
    return DictationTextPipeline::cleanedForStreaming(text, context_.locale(), context_.removeFillers(),
                                                      context_.corrections(), pipeline && pipeline->formatsCode());
}

// Either change alone would make `stream` and `deliver` return early; the reason is also what
// `blocked` reports at the end. A later stop replaces an earlier reason.
void DictationStreamWriter::stop(const std::string& reason) {
    context_.session->target.reset();
    context_.session->insertionBlockReason = reason;
}

void DictationStreamWriter::stream(const std::string& text) {
    DictationSessionState& session = *context_.session;
    if (!context_.state->enabled || session.insertionBlockReason || !session.target) return;
    const std::shared_ptr<DictationFixRun> pipeline = session.fixPipeline;
    // A pipeline may hold chunks that are submitted but not yet written, so comparing with
    // `insertedText` would submit them twice. With "one two" submitted and "one" inserted, the
    // text "one two three" must add only "three".
    const std::string base = pipeline ? pipeline->submitted() : session.insertedText;
    const std::optional<std::string> rest = TextInsertion::unwritten(text, base);
    if (!rest) {
        stop(revisedReason);
        log_.notice("Stream stopped: committed text no longer extends the inserted prefix");
        return;
    }
    if (rest->empty()) return;
    if (pipeline) {
        pipeline->submit(*rest);
        return;
    }
    // A copy, because `writeStreamed` may reset or replace the session's target while it still
    // uses the destination.
    const DictationDestination destination = *session.target;
    writeStreamed(*rest, *rest, destination);
}

// A destination without a keystroke target must have a field target, which is dereferenced
// unchecked. A missing typing closure or missing field calls give `needsCopy` instead of a failed
// call.
InsertionOutcome DictationStreamWriter::write(const std::string& text, const DictationDestination& destination) const {
    if (const KeystrokeDestination* typed = destination.keystrokeTarget()) {
        if (!typed->type) return InsertionOutcome::needsCopy(DictationStatusFlow::notWrittenReason);
        return typed->type(text);
    }
    if (!context_.fields) return InsertionOutcome::needsCopy(DictationStatusFlow::notWrittenReason);
    return context_.fields->insert(text, *destination.fieldTarget());
}

bool DictationStreamWriter::writeStreamed(const std::string& chunk, const std::string& text,
                                          const DictationDestination& destination) {
    DictationSessionState& session = *context_.session;
    const InsertionOutcome outcome = write(text, destination);
    log_.notice("Stream chunk of %{public}ld units: %{public}s", {streamedUnits(text), streamedOutcome(outcome)});
    // The three refusals leave `insertedText` as it was, so the chunk still counts as missing when
    // `finish` compares. The flags set here decide which outcome `blocked` gives later.
    switch (outcome.kind) {
        case InsertionOutcome::Kind::needsCopy:
            stop(outcome.reason);
            return false;
        case InsertionOutcome::Kind::targetChanged:
            session.targetMoved = true;
            stop(outcome.reason);
            return false;
        case InsertionOutcome::Kind::unverified:
            session.streamUnverified = true;
            stop(outcome.reason);
            return false;
        // Typed text has no field state to carry forward, so nothing more is checked.
        case InsertionOutcome::Kind::typed:
            session.insertedText += chunk;
            return true;
        case InsertionOutcome::Kind::inserted:
            break;
    }
    // Grows by the recognizer's chunk, not by the text written. If "meat at noon" was written as
    // "meet at noon", the next recognized text still begins with "meat at noon" and must match it.
    session.insertedText += chunk;
    if (const InsertionTarget* field = destination.fieldTarget()) {
        // The next write needs the target as it stands after this insertion; the old one describes
        // the field before it.
        std::optional<InsertionTarget> next =
            context_.fields ? context_.fields->advance(*field, text) : std::optional<InsertionTarget>();
        if (next) {
            // Only while streaming goes on: a stop made meanwhile stays.
            if (session.target) session.target = DictationDestination::field(std::move(*next));
        } else {
            // Ends streaming, yet the method still returns true, because this chunk was inserted
            // and is already counted.
            stop(fieldChangedReason);
            session.targetMoved = true;
            log_.notice("Stream stopped: field did not match the expected state after insertion");
        }
    }
    return true;
}

bool DictationStreamWriter::deliver(const std::string& chunk, const std::string& text) {
    const DictationSessionState& session = *context_.session;
    // Checked anew here, since dictation may have been stopped between the submission of the chunk
    // and its delivery.
    if (!context_.state->enabled || session.insertionBlockReason || !session.target) return false;
    const DictationDestination destination = *session.target;
    return writeStreamed(chunk, text, destination);
}

// An unverified write outranks a moved target when both flags are set. `fallback` serves when
// nothing recorded a reason, for example when dictation was switched off.
InsertionOutcome DictationStreamWriter::blocked(const char* fallback) const {
    const DictationSessionState& session = *context_.session;
    const std::string reason = session.insertionBlockReason.value_or(fallback);
    if (session.streamUnverified) return InsertionOutcome::unverified(reason);
    if (session.targetMoved) return InsertionOutcome::targetChanged(reason);
    return InsertionOutcome::needsCopy(reason);
}

// The destination is a parameter because the session's own target may already have been taken out
// by the caller.
bool DictationStreamWriter::finish(const std::string& text, const std::optional<DictationDestination>& destination,
                                   const std::optional<std::string>& writing) {
    DictationSessionState& session = *context_.session;
    session.resultText = text;
    const bool writable = context_.state->enabled && !session.insertionBlockReason && destination;
    if (!session.insertedText.empty()) {
        const std::optional<std::string> rest = TextInsertion::unwritten(text, session.insertedText);
        if (!rest) {
            // The final text does not continue what was written: nothing
            // more is written, and the user checks the field.
            context_.state->message = text.empty() ? DictationStatusFlow::transcriptEmptyMessage
                                                   : DictationStatusFlow::transcriptDiffersMessage;
            session.resultNeedsAttention = true;
            session.historyOutcome =
                text.empty() ? DictationRecord::Outcome::transcriptEmpty : DictationRecord::Outcome::transcriptDiffers;
            return false;
        }
        // Only whitespace is missing, so it is dropped and the result counts as written, even if
        // streaming had stopped. The outcome depends on whether the session names an application
        // typed into.
        if (Unicode::trimmedWhitespace(*rest).empty()) {
            context_.conclude(session.typedAppName ? InsertionOutcome::typed() : InsertionOutcome::inserted(),
                              std::string(), false);
            return true;
        }
        // `writing` stands for the missing part alone, never for the whole text, as the beginning
        // is already in place.
        const std::string missing = writing.value_or(*rest);
        const InsertionOutcome outcome = writable ? write(missing, *destination) : blocked(stoppedReason);
        log_.notice("Final chunk of %{public}ld units: %{public}s", {streamedUnits(*rest), streamedOutcome(outcome)});
        // Line breaks are trimmed only in the copy handed to `conclude`; the write above received
        // them.
        context_.conclude(outcome, withoutLineBreaksAtEnds(missing), true);
        return outcome.written();
    }
    if (text.empty()) {
        context_.state->message = DictationStatusFlow::noSpeechMessage;
        session.resultNeedsAttention = true;
        return false;
    }
    // Nothing was streamed, so the rest is the whole text and `writing` replaces all of it.
    const std::string whole = writing.value_or(text);
    const InsertionOutcome outcome = writable ? write(whole, *destination) : blocked(noTargetReason);
    log_.notice("Nothing streamed; whole result of %{public}ld units: %{public}s",
                {streamedUnits(text), streamedOutcome(outcome)});
    context_.conclude(outcome, whole, false);
    return outcome.written();
}

}  // namespace auren
