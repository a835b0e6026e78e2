/*
 * Carries one dictation's text from `submit` to the writer. `submit` queues it and launches
 * `working` when no worker runs; the worker joins what is queued, has `fix` run the chunk step on
 * the pool, and passes the result to `delivered`. That either extends the running texts or records
 * the failed write and stops the pipeline, after which `unwritten` rebuilds the rest. There is no
 * lock, because the state is touched on the main executor only; just the chunk step runs
 * elsewhere.
 */
#include "AurenAppModel/Dictation/Fixing/DictationFixPipeline.hpp"

#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenCore/TextRepair/AIFixGuard.hpp"

namespace auren {

namespace {

// The default step keeps a reference to `env`, so the environment must outlive the pipeline and
// any step still on the pool.
DictationChunkStep processingStep(const SystemEnv& env) {
    return [&env](const std::string& chunk, bool isFinal, const std::optional<SpokenCodeFormatter>& coder,
                  const std::optional<TranscriptFixer>& fixer, std::stop_token token) {
        DictationTextPipeline::ChunkSteps steps{.env = env, .fix = {}};
        return DictationTextPipeline::process(chunk, isFinal, coder, fixer, std::move(token), steps);
    };
}

// One chunk on the worker pool, then its line; owns everything it uses.
Task<DictationTextPipeline::ChunkResult> fixingChunk(std::string chunk, bool isFinal, DictationChunkStep step,
                                                     std::optional<SpokenCodeFormatter> coder,
                                                     std::optional<TranscriptFixer> fixer,
                                                     std::reference_wrapper<const SystemEnv> env) {
    // Taken before the offload, so the logged time covers getting onto the pool and back as well
    // as the passes.
    const auto started = env.get().bootNow();
    // The work holds its own copies of the chunk, step and passes, so a step that outlasts the
    // pipeline touches none of its members.
    auto work = [chunk, isFinal, step = std::move(step), coder = std::move(coder),
                 fixer = std::move(fixer)](std::stop_token token) { return step(chunk, isFinal, coder, fixer, token); };
    Task<DictationTextPipeline::ChunkResult> offloaded = offload(std::move(work));
    DictationTextPipeline::ChunkResult result = co_await std::move(offloaded);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(env.get().bootNow() - started);
    Log("ai-fix").notice(
        "Chunk: code %{public}s (%{public}ld spans), fix %{public}s in %{public}lld ms, %{public}ld words%{public}s",
        {DictationFixPipeline::outcomeName(result.codeOutcome), std::to_string(result.codeSpans),
         DictationFixPipeline::outcomeName(result.fixOutcome), std::to_string(elapsed.count()),
         std::to_string(AIFixGuard::words(chunk).size()), isFinal ? ", final" : ""});
    co_return result;
}

}  // namespace

std::shared_ptr<DictationFixPipeline> DictationFixPipeline::make(DictationFixPipelineRequest request) {
    return std::make_shared<DictationFixPipeline>(Private{}, std::move(request));
}

// A missing writer becomes one that refuses, so the first chunk is kept as a failed write and not
// counted as written.
DictationFixPipeline::DictationFixPipeline(Private, DictationFixPipelineRequest request)
    : fixer_(std::move(request.fixer)),
      coder_(std::move(request.coder)),
      deliver_(request.deliver ? std::move(request.deliver)
                               : std::function<bool(const std::string&, const std::string&)>(
                                     [](const std::string&, const std::string&) { return false; })),
      main_(std::move(request.main)),
      env_(request.env),
      step_(request.step ? std::move(request.step) : processingStep(request.env.get())) {}

std::string DictationFixPipeline::outcomeName(const std::optional<SpokenCodeFormatter::Outcome>& outcome) {
    return outcome ? std::string(rawValue(*outcome)) : std::string("off");
}

std::string DictationFixPipeline::outcomeName(const std::optional<TranscriptFixer::Outcome>& outcome) {
    return outcome ? std::string(rawValue(*outcome)) : std::string("off");
}

void DictationFixPipeline::submit(const std::string& text) {
    if (stopped_) return;
    submitted_ += text;
    pending_.push_back(text);
    // A running worker takes the queued text after its present chunk. Without an executor the text
    // just stays queued.
    if (worker_ || !main_) return;
    // `weak_from_this` needs an object owned by a shared pointer, which `make` provides; the
    // private tag keeps other callers from constructing one directly.
    worker_ = launch(main_, working(weak_from_this()));
}

Task<DictationTextPipeline::ChunkResult> DictationFixPipeline::fix(std::string chunk, bool isFinal) const {
    return fixingChunk(std::move(chunk), isFinal, step_, coder_, fixer_, env_);
}

Task<void> DictationFixPipeline::working(std::weak_ptr<DictationFixPipeline> weak) {
    while (true) {
        std::string chunk;
        Task<DictationTextPipeline::ChunkResult> fixing;
        {
            // This strong pointer ends with the block. Held across the wait below, it would keep a
            // dropped pipeline alive until the fix returned.
            const std::shared_ptr<DictationFixPipeline> self = weak.lock();
            if (!self) co_return;
            if (self->stopped_ || self->pending_.empty()) {
                // The worker clears its own handle as it ends; otherwise `submit` would take it
                // for a running one and launch no other.
                self->worker_.reset();
                co_return;
            }
            // Joined without a separator: "hello" and " world", queued during one fix, become the
            // single chunk "hello world".
            for (const std::string& piece : self->pending_) chunk += piece;
            self->pending_.clear();
            fixing = self->fix(chunk, false);
        }
        std::optional<DictationTextPipeline::ChunkResult> result;
        try {
            result = co_await std::move(fixing);
        } catch (const CancellationError&) {
            // The pool shuts down or the pipeline was cancelled.
        }
        // Locked again, since the pipeline may have been dropped during the wait.
        const std::shared_ptr<DictationFixPipeline> self = weak.lock();
        if (!self) co_return;
        if (!result || !self->delivered(chunk, *result)) {
            // Stopped, or the pool is going: no other worker can have
            // started meanwhile.
            self->worker_.reset();
            co_return;
        }
    }
}

bool DictationFixPipeline::delivered(const std::string& chunk, const DictationTextPipeline::ChunkResult& result) {
    // A cancel during the fix has set `stopped_`, so the late result is dropped before it reaches
    // the writer.
    if (stopped_) return false;
    if (deliver_(chunk, result.text)) {
        // The three texts grow together and only after a successful write, so they cover the same
        // chunks and `changes` can compare them.
        writtenOriginal_ += chunk;
        writtenCoded_ += result.coded;
        written_ += result.text;
        writtenCodeSpans_ += result.codeSpans;
        return true;
    }
    failedWrite_ = FailedWrite{chunk, result.text};
    failedCoded_ = FailedCode{result.coded, result.codeSpans};
    stopped_ = true;
    // Text queued but not yet fixed is dropped here; it still stands in `submitted_`.
    pending_.clear();
    return false;
}

DictationFixPipeline::Changes DictationFixPipeline::changes(const std::string& offered, const std::string& coded,
                                                            const std::string& recognized) const {
    // Each pass is judged by its input against its output, over the written part and the rest. If
    // "a b" came out of the code pass as "a b" and was written as "A b", with the rest unchanged,
    // only `fix` is true.
    return Changes{
        .code = writtenCoded_ != writtenOriginal_ || coded != recognized,
        .fix = written_ != writtenCoded_ || offered != coded,
    };
}

DictationFixRun::Unwritten DictationFixPipeline::unwritten(const std::string& rest) const {
    // The failed chunk is passed on twice, with its fully fixed text and with its text after the
    // code pass alone, so that `changes` can tell the passes apart. Without a failed write both
    // stay empty.
    std::optional<AIFixUnwritten::FailedWrite> fixedChunk;
    std::optional<AIFixUnwritten::FailedWrite> codedChunk;
    if (failedWrite_) {
        fixedChunk = AIFixUnwritten::FailedWrite{failedWrite_->chunk, failedWrite_->text};
        codedChunk =
            AIFixUnwritten::FailedWrite{failedWrite_->chunk, failedCoded_ ? failedCoded_->text : failedWrite_->chunk};
    }
    Unwritten made;
    made.fixed = AIFixUnwritten::attempted(rest, std::nullopt, fixedChunk);
    made.coded = AIFixUnwritten::attempted(rest, std::nullopt, codedChunk);
    const Changes changed = changes(made.fixed, made.coded, rest);
    made.codeChanged = changed.code;
    made.fixChanged = changed.fix;
    return made;
}

void DictationFixPipeline::cancel() {
    // The flag holds back a result whose step finishes in spite of the stop request; `submit` and
    // `delivered` both test it first.
    stopped_ = true;
    pending_.clear();
    if (worker_) worker_->cancel();
    worker_.reset();
}

}  // namespace auren
