/*
 * Prepares the fix and spoken-code passes of a dictation and carries out its end. `makePipeline`
 * builds the pipeline and keeps only a weak pointer to it; the caller must put it in the session,
 * because `finishFixing` uses it only when the session holds that same one, and otherwise writes
 * the text plainly. The end runs as a task: `finishing` waits for the chunks under way and works
 * out the unwritten rest, then `concluded` writes and reports it. The session's fields are shared
 * with the stream writer, so they are looked at again after a wait.
 */
#include "AurenAppModel/Dictation/Fixing/DictationFixing.hpp"

#include <utility>

#include "AurenAppModel/Dictation/Control/DictationConclusion.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenDictation/OnDevice/OnDeviceFix.hpp"
#include "AurenDictation/OnDevice/OnDeviceModel.hpp"

namespace auren {

namespace {

// Calling an empty `std::function` throws, and the code below calls these closures without
// checking them, so each gap gets a harmless default.
template <class Function, class Fallback>
void fillFixingStep(Function& function, Fallback fallback) {
    if (!function) function = std::move(fallback);
}

// Does nothing without a model, a main executor or a worker pool.
void prewarmFixModel(const std::shared_ptr<OnDeviceModel>& model, const std::shared_ptr<Executor>& main) {
    WorkerPool* const pool = main ? main->workers() : nullptr;
    if (model && pool) OnDeviceFix::prewarm(model, *pool);
}

}  // namespace

// `finishFixing` relies on `weak_from_this`, which gives a usable pointer only when a shared
// pointer owns the object, as here.
std::shared_ptr<DictationFixing> DictationFixing::make(DictationFixingContext context) {
    return std::make_shared<DictationFixing>(Private{}, std::move(context));
}

DictationFixing::DictationFixing(Private, DictationFixingContext context) : context_(std::move(context)) {
    if (!context_.state) context_.state = std::make_shared<DictationSwitchState>();
    if (!context_.session) context_.session = std::make_shared<DictationSessionState>();
    // Built after the state and session are filled in, so that the writer changes the very fields
    // read here. This default writer has no field calls and therefore answers `needsCopy` for a
    // field destination.
    if (!context_.writer) {
        context_.writer = std::make_shared<DictationStreamWriter>(
            DictationStreamContext{.state = context_.state, .session = context_.session});
    }
    fillFixingStep(context_.preferences, [] { return DictationPreferences{}; });
    fillFixingStep(context_.locale, [] { return std::string(); });
    fillFixingStep(context_.corrections, [] { return CorrectionList(); });
    fillFixingStep(context_.wordList, [] { return WordList(); });
    fillFixingStep(context_.endFixing, [](const std::string&, const std::optional<std::string>&,
                                          const std::optional<std::string>&) {});
    fillFixingStep(context_.recordHistory, [](const DictationHistoryTexts&) {});
    fillFixingStep(context_.presentResult, [] {});
    fillFixingStep(context_.rebuildMenu, [] {});
}

std::shared_ptr<DictationFixPipeline> DictationFixing::makePipeline() {
    // The settings are read once per pipeline; a change made during the dictation counts from the
    // next call.
    const DictationPreferences preferences = context_.preferences();
    const std::string language = context_.locale();
    const CorrectionList corrections = context_.corrections();
    const std::shared_ptr<OnDeviceModel>& model = context_.model;
    // 1. The fix, when chosen and the model can fix this language.
    const bool fixWanted =
        preferences.aiFix && model && !OnDeviceFix::unavailableReason(language, *model, context_.environment);
    // 2. Spoken code; a terminal never gets backticks.
    std::optional<SpokenCodeFormatter> coder;
    if (preferences.spokenCode) {
        const bool backticks = preferences.spokenCodeBackticks && !context_.session->dictationForTerminal;
        if (model) {
            coder = OnDeviceFix::spokenCode(corrections, language, backticks, context_.chunkTimeout, model,
                                            context_.environment);
        } else {
            // Without a model the formatter still gets the same language, corrections and timeout,
            // so only the model's part falls away.
            coder = SpokenCodeFormatter{.backticks = backticks,
                                        .language = language,
                                        .corrections = corrections,
                                        .timeout = context_.chunkTimeout,
                                        .model = {}};
        }
    }
    // 3. The fixer, with the model prewarmed before the first chunk.
    std::optional<TranscriptFixer> fixer;
    if (fixWanted) {
        prewarmFixModel(model, context_.main);
        const WordList words = context_.wordList();
        fixer = OnDeviceFix::fixer(corrections, words.terms(), words.heardAsPairs(), context_.chunkTimeout, language,
                                   model);
    } else if (!coder) {
        // 4. Neither pass: text is written as it arrives.
        current_.reset();
        // With `current_` cleared, `finishFixing` takes its plain branch and cannot pick up the
        // pipeline of an earlier dictation.
        return nullptr;
    } else if (coder->hasModel()) {
        // Reached only without a fixer, whose branch has prewarmed the model already.
        prewarmFixModel(model, context_.main);
    }
    // Held weakly to avoid a cycle: the writer owns the session, the session owns the pipeline,
    // and the pipeline owns this closure. Once the writer is gone, a chunk counts as not written.
    const std::weak_ptr<DictationStreamWriter> writer = context_.writer;
    std::shared_ptr<DictationFixPipeline> pipeline = DictationFixPipeline::make(DictationFixPipelineRequest{
        .fixer = std::move(fixer),
        .coder = std::move(coder),
        .deliver =
            [writer](const std::string& chunk, const std::string& text) {
                const std::shared_ptr<DictationStreamWriter> self = writer.lock();
                return self && self->deliver(chunk, text);
            },
        .main = context_.main,
        .env = context_.env,
        .step = context_.step,
    });
    current_ = pipeline;
    return pipeline;
}

void DictationFixing::finishFixing(const std::string& text, const std::string& heard) {
    // Both checks are needed: the weak pointer may have expired, and the session may by now hold
    // no pipeline or another one.
    std::shared_ptr<DictationFixPipeline> pipeline = current_.lock();
    if (!pipeline || context_.session->fixPipeline != pipeline) {
        // Not a pipeline of ours: the text is written as without one.
        context_.endFixing(heard, std::nullopt, std::nullopt);
        // Taking the target out of the session also stops later streaming, since `stream` and
        // `deliver` return early without one.
        const std::optional<DictationDestination> target = std::exchange(context_.session->target, std::nullopt);
        context_.writer->finish(text, target, std::nullopt);
        context_.presentResult();
        context_.rebuildMenu();
        return;
    }
    pipeline->markFinishing();
    // The coroutine takes its strings by value because it outlives this call; references to the
    // arguments would dangle at its first suspension.
    ending_ = launch(context_.main, finishing(weak_from_this(), std::move(pipeline), text, heard));
}

Task<void> DictationFixing::finishing(std::weak_ptr<DictationFixing> weak,
                                      std::shared_ptr<DictationFixPipeline> pipeline, std::string text,
                                      std::string heard) {
    // 1. The chunks handed in are written first (a new worker may start
    // while one is awaited).
    while (pipeline->worker()) {
        // The handle is copied, so the task being awaited stays the same even if the pipeline gets
        // a new worker meanwhile.
        const LaunchedTask<void> worker = *pipeline->worker();
        co_await worker;
    }
    Rest rest;
    {
        // This strong pointer lives to the end of the block, also while the rest is being fixed,
        // and so keeps the `session` reference below valid.
        const std::shared_ptr<DictationFixing> self = weak.lock();
        // 2. A cancelled dictation, or another one begun.
        if (!self || self->context_.session->fixPipeline != pipeline) co_return;
        const DictationSessionState& session = *self->context_.session;
        rest.recognized = TextInsertion::unwritten(text, session.insertedText);
        // The same three conditions as in the writer's `deliver`. If one fails, or the rest is
        // only whitespace, the passes are not run on it.
        const bool writable = self->context_.state->enabled && !session.insertionBlockReason && session.target;
        if (writable && rest.recognized && !Unicode::trimmedWhitespace(*rest.recognized).empty()) {
            Task<DictationTextPipeline::ChunkResult> fixing = pipeline->fix(*rest.recognized, true);
            // 3. The rest through the same passes, unless the dictation
            // ended meanwhile.
            const DictationTextPipeline::ChunkResult final = co_await std::move(fixing);
            rest.fixed = final.text;
            rest.coded = final.coded;
            rest.spans = final.codeSpans;
        } else if (rest.recognized) {
            // 4. The rest as recognized, with the fixed text of a chunk
            // that could not be written in its place.
            const DictationFixRun::Unwritten unwritten = pipeline->unwritten(*rest.recognized);
            rest.fixed = unwritten.fixed;
            rest.coded = unwritten.coded;
            rest.spans = pipeline->unwrittenCodeSpans();
        }
    }
    // Looked up again because the wait for the last fix may have let the session move on; a stale
    // end must not write into the next dictation.
    const std::shared_ptr<DictationFixing> self = weak.lock();
    if (!self || self->context_.session->fixPipeline != pipeline) co_return;
    self->concluded(*pipeline, text, heard, rest);
}

// `pipeline` stays valid throughout, even after the session lets go of it, because the calling
// coroutine holds a shared pointer.
void DictationFixing::concluded(const DictationFixPipeline& pipeline, const std::string& text,
                                const std::string& heard, const Rest& rest) {
    DictationSessionState& session = *context_.session;
    const std::optional<std::string>& fixedRest = rest.fixed;
    // 5. The target is taken.
    const std::optional<DictationDestination> target = std::exchange(session.target, std::nullopt);
    // 6. What the passes changed.
    const DictationFixPipeline::Changes changed =
        pipeline.changes(fixedRest.value_or(std::string()), rest.coded.value_or(std::string()),
                         rest.recognized.value_or(std::string()));
    // 7. The pipeline ends; Copy Original keeps what was heard when
    // something changed.
    context_.endFixing(heard, fixedRest, rest.recognized);
    // 8. What is left is written.
    const bool ok = context_.writer->finish(text, target, fixedRest != rest.recognized ? fixedRest : std::nullopt);
    // 9. The history.
    const std::string written = pipeline.written();
    // Comes after the writer's `finish`, which may have set the session's history outcome. Chunks
    // already written and the rest are passed separately.
    context_.recordHistory(DictationHistoryTexts{
        .recognized = text,
        .heard = heard,
        .fixedWritten = written,
        .rest = fixedRest,
        .coded = DictationRecord::Written{.written = pipeline.writtenCoded(), .rest = rest.coded},
        .codeSpans = rest.spans + pipeline.writtenCodeSpans(),
    });
    // 10. What the model changed.
    if (!session.resultOriginal.empty()) {
        // When there is no final text, both fields keep what they had.
        if (const std::optional<std::string> last = AIFixTranscript::final(written, fixedRest)) {
            session.lastTranscript = *last;
            session.lastRecognized = *last;
        }
        // If only the fix changed something, `onlyFix` is true and `onlyCode` false, which picks
        // `fixedHeadline` and passes false, true to `changesName`.
        const bool onlyFix = changed.fix && !changed.code;
        const bool onlyCode = changed.code && !changed.fix;
        const char* headline = onlyFix ? fixedHeadline : onlyCode ? codedHeadline : bothHeadline;
        const std::string source = DictationConclusion::changesName(!onlyFix, !onlyCode);
        // A reference, since the sentences below are appended to the message that already stands.
        std::string& message = context_.state->message;
        if (ok) {
            // `finish` began by storing the text as recognized; after a successful write the
            // result becomes the text as it was really written.
            session.resultText = written + fixedRest.value_or(std::string());
            message += std::string(" ") + headline + "; Copy Original has what was heard.";
        } else {
            // A rest equal to the recognized one means that the change lies in chunks written
            // earlier; otherwise the rest itself carries it.
            message += std::string(fixedRest == rest.recognized ? " Text already written was changed by "
                                                     : " Copy Result has the text after ") +
                       source + "; Copy Original has what was heard.";
        }
    }
    // 11. The result shown.
    context_.presentResult();
    context_.rebuildMenu();
}

}  // namespace auren
