/*
 * Follows a dictation's draft through the controller's phases and turns it into a history record
 * when the dictation ends. Status updates fill in the draft's id and listening times; the end
 * takes the draft, the outcome and the audio writer out of the shared session, checks whether a
 * record may be kept, and works out the heard text and the counted fixes. The session's result
 * fields must still be those of the ending dictation when the record is made, because they decide
 * what counts as fixed and what was left unwritten.
 */
#include "AurenAppModel/Dictation/Control/DictationHistoryRecorder.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "AurenAudio/Dictation/DictationAudioWriter.hpp"
#include "AurenCore/Dictation/WordDiff.hpp"
#include "AurenCore/Language/FillerWords.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

template <class Function, class Fallback>
void fillHistoryStep(Function& function, Fallback fallback) {
    // A step that the caller supplied stays; the fallback fills an empty one, so later calls need
    // no test.
    if (!function) function = std::move(fallback);
}

void discardHistoryAudio(const std::shared_ptr<DictationAudioWriter>& writer) {
    if (writer) writer->discard();
}

}  // namespace

DictationHistoryRecorder::DictationHistoryRecorder(DictationHistoryContext context) : context_(std::move(context)) {
    // The recorder dereferences the session without a test, so a missing one is replaced here.
    if (!context_.session) context_.session = std::make_shared<DictationSessionState>();
    fillHistoryStep(context_.now, [] { return Date{}; });
    fillHistoryStep(context_.removeFillers, [] { return false; });
    fillHistoryStep(context_.corrections, [] { return CorrectionList(); });
    fillHistoryStep(context_.historyOff, [] { return false; });
    fillHistoryStep(context_.secureInput, [] { return false; });
    // With no history to add to, the audio writer is discarded, so its recording does not outlive
    // the dropped record.
    fillHistoryStep(context_.add, [](const DictationRecord&, std::shared_ptr<DictationAudioWriter> audio) {
        discardHistoryAudio(audio);
    });
    fillHistoryStep(context_.afterRecord, [] {});
}

void DictationHistoryRecorder::notePhase(std::optional<DictationHistoryDraft>& draft, const DictationStatus& status,
                                         Date now) {
    if (!draft) return;
    if (status.utteranceID) {
        // The id is settled before the phase is looked at. With draft id A, a status for B returns
        // here and cannot move A's times; a status without an id still counts for the draft.
        if (!draft->id) {
            draft->id = status.utteranceID;
        } else if (*draft->id != *status.utteranceID) {
            return;
        }
    }
    switch (status.phase) {
        case DictationPhase::listening:
            // A repeated listening status keeps the first start.
            if (!draft->listeningStarted) draft->listeningStarted = now;
            break;
        case DictationPhase::finalizing:
        case DictationPhase::result:
        case DictationPhase::failed:
            // A dictation that fails before it listened gets no end, so its duration stays 0.
            if (draft->listeningStarted && !draft->listeningEnded) draft->listeningEnded = now;
            break;
        case DictationPhase::idle:
        case DictationPhase::preparing:
            break;
    }
}

DictationRecord DictationHistoryRecorder::makeRecord(const RecordRequest& request) {
    const DictationHistoryDraft& draft = request.draft;
    double seconds = 0;
    if (draft.listeningStarted) {
        // A draft whose end was not seen is measured up to the request's clock. Started at 10 s
        // and ended at 14.5 s gives 4.5; a clock set back meanwhile gives 0 instead of a negative
        // length.
        const Date until = draft.listeningEnded.value_or(request.now);
        seconds = std::max(0.0, std::chrono::duration<double>(until - *draft.listeningStarted).count());
    }
    // A draft that got no id receives a random one, which then matches no audio writer. An empty
    // heard text falls back to the end text.
    return DictationRecord(DictationRecord::Parts{
        .id = draft.id.value_or(UUID::random()),
        .date = draft.date,
        .app = draft.app,
        .language = draft.language,
        .text = request.end.text,
        .heard = request.heard.empty() ? request.end.text : request.heard,
        .unwritten = request.unwritten,
        .fixes = request.fixes,
        .outcome = request.outcome,
        .seconds = seconds,
        .words = std::nullopt,
        .audio = std::nullopt,
        .terminal = draft.terminal,
    });
}

void DictationHistoryRecorder::record(const DictationHistoryTexts& texts) {
    DictationSessionState& session = *context_.session;
    // 1. The audio writer and the draft are taken.
    std::optional<std::pair<UUID, std::shared_ptr<DictationAudioWriter>>> audio =
        std::exchange(session.historyAudio, std::nullopt);
    // Taking the draft out makes a second call for the same dictation return below without a
    // record.
    std::optional<DictationHistoryDraft> draft = std::exchange(session.historyDraft, std::nullopt);
    if (!draft) {
        // Without a draft there is nothing to record, and `afterRecord` is not run either.
        if (audio) discardHistoryAudio(audio->second);
        return;
    }
    // 2. The outcome is taken.
    const std::optional<DictationRecord::Outcome> outcome = std::exchange(session.historyOutcome, std::nullopt);
    // 3. The text.
    const bool fixChanged = !session.resultOriginal.empty();
    // A non-empty `resultOriginal` is the sign that the model fix changed the text; the key
    // handling sets it when it ends a fix.
    DictationRecord::EndText end = DictationRecord::endText(texts.recognized, fixChanged, texts.fixedWritten,
                                                            texts.rest, session.insertedText, texts.coded);
    end.text = Unicode::trimmedWhitespace(end.text);
    // 4. The refusals.
    if (!outcome || end.text.empty() || context_.historyOff() || context_.secureInput()) {
        // A refusal drops the audio but still runs `afterRecord`, because the draft has been
        // consumed.
        if (audio) discardHistoryAudio(audio->second);
        context_.afterRecord();
        return;
    }
    // 5. The heard text.
    std::string heard = Unicode::trimmedWhitespace(texts.heard);
    // When the caller passes no heard text, the last committed text of the session stands in.
    if (heard.empty()) heard = Unicode::trimmedWhitespace(session.latestCommitted);
    // 6. The fillers.
    DictationRecord::Fixes fixes;
    std::string withoutFillers = heard;
    if (context_.removeFillers()) {
        withoutFillers = FillerWords::remove(heard, draft->language);
        // Both sides are compared in normalized form, so a difference that normalization removes
        // does not count as a removed filler.
        fixes.fillersRemoved = WordDiff::normalized(withoutFillers) != WordDiff::normalized(heard);
    }
    // 7. The corrections.
    fixes.corrections = static_cast<std::int64_t>(
        context_.corrections().applyCounting(Unicode::trimmedWhitespace(withoutFillers)).count);
    // The corrections above are counted on the filler-free text, and just the count is kept; the
    // record's heard text stays unchanged.
    fixes.aiChangedWords = end.aiChangedWords;
    fixes.codeSpans = fixChanged ? texts.codeSpans : 0;
    // 8. The record.
    const DictationRecord record = makeRecord(RecordRequest{.draft = *draft,
                                                            .end = end,
                                                            .outcome = *outcome,
                                                            .heard = heard,
                                                            .fixes = fixes,
                                                            .unwritten = session.resultText,
                                                            .now = context_.now()});
    // 9. The audio goes with it only when it is this dictation's.
    if (audio && audio->first == record.id) {
        // The ids can differ when the draft took its id from another utterance than the one the
        // audio was opened for.
        context_.add(record, audio->second);
    } else {
        context_.add(record, nullptr);
        // Audio of another utterance is discarded, and the record is added without any.
        if (audio) discardHistoryAudio(audio->second);
    }
    // 10. The language's synchronisation.
    context_.afterRecord();
}

}  // namespace auren
