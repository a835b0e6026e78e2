#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenAppModel/Dictation/Control/DictationDestination.hpp"
#include "AurenAppModel/Dictation/Control/DictationSessionState.hpp"
#include "AurenAppModel/Dictation/Control/DictationSwitchState.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenDesktop/Insertion/InsertionOutcome.hpp"
#include "AurenDesktop/Insertion/TextInsertion.hpp"

namespace auren {

// What the streamed writer works with: the switch's and the session's
// fields, the field calls (`insert`, `advance`), the user's filler choice,
// the dictation's language and corrections, and the session's conclusion of
// a result (DictationStatusFlow::conclude). Closures hold the delegate
// weakly.
struct DictationStreamContext {
    std::shared_ptr<DictationSwitchState> state;
    std::shared_ptr<DictationSessionState> session;
    // None: a field destination cannot be written (needsCopy).
    std::shared_ptr<const TextInsertion> fields;
    // "removeFillers" (a missing value counts as on).
    std::function<bool()> removeFillers;
    std::function<std::string()> locale;
    std::function<CorrectionList()> corrections;
    std::function<void(const InsertionOutcome& outcome, const std::string& unwritten, bool partial)> conclude;
};

// The dictated text written into the other application while the user
// speaks: each committed text cleaned, only what follows the text already
// handed on written (directly or through the model fix), each write checked,
// and at the end the final text reconciled with what was written, never
// rewriting it. The first surprise (a revised prefix, a refused, moved or
// unverified write, a field that no longer matches) stops writing for the
// rest of the dictation; its reason stays in `insertionBlockReason` and the
// rest goes to Copy Result. Used on the main executor only.
class DictationStreamWriter {
public:
    static constexpr const char* revisedReason =
        "The recognizer revised text that was already inserted; check the field.";
    static constexpr const char* fieldChangedReason = "The field changed after the last insertion.";
    static constexpr const char* stoppedReason = "Insertion stopped.";
    static constexpr const char* noTargetReason = "No writable target.";

    // Empty closures: fillers removed, no language, no corrections, nothing
    // concluded.
    explicit DictationStreamWriter(DictationStreamContext context);

    // The committed text ready for comparison and writing: fillers removed
    // (holding back a final comma) when chosen, the corrections applied
    // (holding back a match that may still grow), and with a model fix that
    // formats spoken code a trailing run of spoken symbols held back.
    std::string cleanedForStreaming(const std::string& text) const;
    // Hands on the part of a cleaned committed text that follows what was
    // handed on before: to the model fix when there is one, else written.
    void stream(const std::string& text);
    // Writes `text` for the recognizer chunk `chunk`; true when the chunk
    // counts as written (then it is part of `insertedText`).
    bool writeStreamed(const std::string& chunk, const std::string& text, const DictationDestination& destination);
    // The model fix's delivery: `writeStreamed` into the target while
    // dictation is on, nothing stopped it and a target exists; else false.
    bool deliver(const std::string& chunk, const std::string& text);
    // Reconciles the final `text` with what was written, writes what is
    // missing (`writing` instead of it when given) into `destination` and
    // concludes the result; true when the last write was inserted or typed.
    bool finish(const std::string& text, const std::optional<DictationDestination>& destination,
                const std::optional<std::string>& writing);

private:
    InsertionOutcome write(const std::string& text, const DictationDestination& destination) const;
    void stop(const std::string& reason);
    InsertionOutcome blocked(const char* fallback) const;

    DictationStreamContext context_;
    Log log_{"insertion"};
};

}  // namespace auren
