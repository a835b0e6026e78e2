/*
 * Dictates a recorded clip again with today's settings. pipeline() prepares the text steps and,
 * when the model cannot serve, a note that says why. run() has recognize() turn the audio into
 * ordered texts, sends them through its own copy of the pipeline and sets the output against the
 * old record in a report, from which updated() forms the new record. A stop request is looked for
 * between the steps and before each piece of audio, and leaves as CancellationError.
 */
#include "AurenDictation/Rerun/DictationRerun.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "AurenAudio/Dictation/DictationAudioFile.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Language/SpokenCodeTerminals.hpp"
#include "AurenDictation/Controller/DictationDependencies.hpp"
#include "AurenDictation/OnDevice/OnDeviceFix.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"

namespace auren {

namespace DictationRerun {

namespace {

// The piece length also sets how often the append loop looks for a stop request: a clip of 3 s
// goes in as about 30 pieces.
constexpr double rerunPieceSeconds = 0.1;

void stopWhenCancelled(const std::stop_token& token) {
    if (token.stop_requested()) throw CancellationError();
}

}  // namespace

Pipeline pipeline(PipelineRequest request, const SystemEnv& env) {
    std::optional<TranscriptFixer> fixer;
    std::optional<std::string> aiNote;
    if (request.aiFix) {
        // Either the note or the fixer is set, never both. The check has to come first, since
        // OnDeviceFix::fixer does not ask whether the model can serve.
        if (auto reason = OnDeviceFix::unavailableReason(request.language, *request.model, request.environment)) {
            aiNote = "unavailable: " + *reason;
        } else {
            // Starts the load in the background before any audio is recognized, so that the first
            // question has less of it to wait for.
            OnDeviceFix::prewarm(request.model, WorkerPool::current());
            // The corrections and the word list are copied because the formatter or the returned
            // pipeline still needs them; the heard-as list has no later use and is moved.
            fixer = OnDeviceFix::fixer(request.corrections, request.wordList, std::move(request.heardAs),
                                       OnDeviceFix::chunkTimeout, request.language, request.model);
        }
    }
    std::optional<SpokenCodeFormatter> coder;
    if (request.spokenCode) {
        coder = OnDeviceFix::spokenCode(request.corrections, request.language, request.backticks,
                                        OnDeviceFix::chunkTimeout, request.model, request.environment);
    }
    return Pipeline{DictationTextPipeline{.language = std::move(request.language),
                                          .removeFillers = request.removeFillers,
                                          .corrections = std::move(request.corrections),
                                          .wordList = std::move(request.wordList),
                                          .names = std::move(request.names),
                                          .coder = std::move(coder),
                                          .fixer = std::move(fixer),
                                          .steps = {.env = env, .fix = {}}},
                    std::move(aiNote)};
}

std::vector<std::string> recognize(const std::filesystem::path& audio, const std::string& locale,
                                   const std::vector<std::string>& vocabulary, const Recognition& recognition,
                                   std::stop_token token) {
    stopWhenCancelled(token);
    const std::vector<PCMFrame> frames = DictationAudioFile::frames(audio, rerunPieceSeconds);
    SpeechBackend backend = SpeechBackend::speech;
    // A backend given by the caller wins and spares the locale lookup; a locale the lookup does
    // not know falls back to the speech backend.
    if (recognition.backend) {
        backend = *recognition.backend;
    } else {
        const SpeechService speech = recognition.machine.speech ? recognition.machine.speech() : SpeechService::live();
        backend = speech.recognizerLocales(token).knownBackend(locale).value_or(SpeechBackend::speech);
    }
    // Last look before a session exists; from then on a stop has to pass through the catch below,
    // which cancels the session.
    stopWhenCancelled(token);
    const auto session = DictationDependencies::live(recognition.machine)
                             .makeSpeech({.locale = locale,
                                          .backend = backend,
                                          .contextualStrings = vocabulary,
                                          .onUpdate = [](const TranscriptUpdate&) {}});
    std::vector<TranscriptSegment> segments;
    try {
        for (const PCMFrame& frame : frames) {
            stopWhenCancelled(token);
            session->append(frame);
        }
        stopWhenCancelled(token);
        segments = session->finish();
    } catch (...) {
        // Reached by a failed append or finish and by a stop request alike: the session is
        // cancelled first, then the same exception goes on to the caller.
        session->cancel();
        throw;
    }
    // Puts the segments in spoken order, and being stable keeps the session's order for equal
    // starts: b at 1.2 s, a at 0 s and c at 1.2 s become a, b, c. The times are dropped after
    // this, so the order is all that later steps have.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const TranscriptSegment& a, const TranscriptSegment& b) { return a.start < b.start; });
    std::vector<std::string> texts;
    texts.reserve(segments.size());
    for (auto& segment : segments) texts.push_back(std::move(segment.text));
    return texts;
}

DictationRerunReport run(const DictationRecord& record, const std::filesystem::path& audio, const Pipeline& today,
                         const Recognition& recognition, std::stop_token token) {
    // Today's pipeline is const and may serve further records, so the change for a terminal is
    // made on a copy.
    DictationTextPipeline copy = today.pipeline;
    // Either sign is enough: a record with no terminal mark, or one marked false, still counts
    // when its app is a known terminal. Backticks are then left out, as a shell would read them as
    // command substitution.
    const bool terminal = record.terminal.value_or(false) || SpokenCode::isTerminal(record.app);
    if (terminal && copy.coder) copy.coder->backticks = false;
    const auto segments = recognize(audio, copy.language, copy.vocabulary(), recognition, token);
    const DictationTextPipeline::Output output = copy.run(segments, token);
    // Keeps a report from being built when the stop request came during the text steps and they
    // returned all the same.
    stopWhenCancelled(token);
    return DictationRerunReport(record, output, copy, today.aiNote);
}

DictationRecord updated(const DictationRecord& record, const DictationRerunReport& report) {
    // An empty heard text is replaced by the written one: heard "" with written "Hello." stores
    // "Hello." as both.
    const std::string& heard = report.heard.now.empty() ? report.written.now : report.heard.now;
    DictationRecord made({.id = record.id,
                          .date = record.date,
                          .app = record.app,
                          .language = report.languageNow,
                          .text = report.written.now,
                          .heard = heard,
                          .fixes = report.fixes,
                          .outcome = record.outcome,
                          .seconds = record.seconds,
                          .audio = record.audio,
                          .terminal = record.terminal});
    // The version is not among the constructor's values above, so it is carried over separately to
    // keep that of the old record.
    made.schemaVersion = record.schemaVersion;
    return made;
}

}  // namespace DictationRerun

}  // namespace auren
