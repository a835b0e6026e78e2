#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenAppModel/Dictation/Control/DictationHistoryDraft.hpp"
#include "AurenAppModel/Dictation/Control/DictationHistoryTexts.hpp"
#include "AurenAppModel/Dictation/Control/DictationSessionState.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenDictation/Controller/DictationStatus.hpp"

namespace auren {

class DictationAudioWriter;

// What the history recording works with: the session's fields, the clock,
// the filler choice, this dictation's corrections, the history's setting,
// the secure-input test, the history's add (the record with its audio
// writer, or none) and what runs once a draft was consumed (the language's
// synchronisation). Empty closures: no fillers removed, no corrections,
// history on, no secure input, nothing added, nothing after.
struct DictationHistoryContext {
    std::shared_ptr<DictationSessionState> session;
    std::function<Date()> now;
    std::function<bool()> removeFillers;
    std::function<CorrectionList()> corrections;
    std::function<bool()> historyOff;
    std::function<bool()> secureInput;
    std::function<void(const DictationRecord& record, std::shared_ptr<DictationAudioWriter> audio)> add;
    std::function<void()> afterRecord;
};

// Turns the running dictation's draft into its one history record: the
// draft's times follow the controller's phases; at the end the draft, the
// outcome and the audio writer are consumed together, so a dictation gives
// at most one record and a refused one leaves no audio behind. Used on the
// main executor only.
class DictationHistoryRecorder {
public:
    explicit DictationHistoryRecorder(DictationHistoryContext context);

    // One status of the controller: the draft takes its first utterance id
    // and ignores the statuses of another; listening starts at the first
    // listening status and ends at the first finalizing, result or failed
    // one after it.
    static void notePhase(std::optional<DictationHistoryDraft>& draft, const DictationStatus& status, Date now);

    // The end of a dictation: a record when a draft and an outcome exist, the
    // text is not empty, the history is on and no secure input is active.
    void record(const DictationHistoryTexts& texts);

    // What one record is made from: the draft, the end text, the outcome,
    // the heard text, the fixes, the Copy Result text and the clock.
    struct RecordRequest {
        DictationHistoryDraft draft;
        DictationRecord::EndText end;
        DictationRecord::Outcome outcome;
        std::string heard;
        DictationRecord::Fixes fixes;
        std::string unwritten;
        Date now{};
    };
    // The record a draft and the dictation's texts make (no audio).
    static DictationRecord makeRecord(const RecordRequest& request);

private:
    DictationHistoryContext context_;
};

}  // namespace auren
