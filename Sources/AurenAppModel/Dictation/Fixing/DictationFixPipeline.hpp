#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenAppModel/Dictation/Control/DictationFixRun.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/DictationText/DictationTextPipeline.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/TextRepair/SpokenCodeFormatter.hpp"
#include "AurenCore/TextRepair/TranscriptFixer.hpp"

namespace auren {

// One chunk through the spoken-code pass and the fix, blocking its worker
// thread: the chunk, whether it ends the dictation, the passes and the
// token that a cancelled pipeline stops.
using DictationChunkStep = std::function<DictationTextPipeline::ChunkResult(
    const std::string& chunk, bool isFinal, const std::optional<SpokenCodeFormatter>& coder,
    const std::optional<TranscriptFixer>& fixer, std::stop_token token)>;

// What a pipeline is made with: its passes (none: that pass is off), the
// writer of a fixed chunk (true when written), the main executor its worker
// runs on (the chunk step runs on its worker pool), the clock of the chunks'
// times, and the chunk step (empty: DictationTextPipeline::process over
// `env`'s clock).
struct DictationFixPipelineRequest {
    std::optional<TranscriptFixer> fixer;
    std::optional<SpokenCodeFormatter> coder;
    std::function<bool(const std::string& chunk, const std::string& text)> deliver;
    std::shared_ptr<Executor> main;
    std::reference_wrapper<const SystemEnv> env;
    DictationChunkStep step{};
};

// The chunked spoken-code pass and model fix of one dictation's streamed
// text. Text handed in is fixed chunk by chunk by one worker on the main
// executor, in order: what arrives while a chunk is being fixed is joined
// into the next chunk. Each fixed chunk is written through `deliver`; the
// first that cannot be written stops the pipeline for good (nothing more is
// accepted or written, the chunk and its fixed text are kept for Copy
// Result). It keeps four running texts: handed in, written before fixing,
// after the code pass, and as written. Main executor only; the worker holds
// it weakly.
class DictationFixPipeline final : public DictationFixRun,
                                   public std::enable_shared_from_this<DictationFixPipeline> {
public:
    // Both passes of one chunk share this time.
    static constexpr std::chrono::milliseconds chunkTimeout{1500};

    struct FailedWrite {
        std::string chunk;
        std::string text;
    };
    struct FailedCode {
        std::string text;
        std::int64_t spans = 0;
    };
    struct Changes {
        bool code = false;
        bool fix = false;
        bool operator==(const Changes&) const = default;
    };

    static std::shared_ptr<DictationFixPipeline> make(DictationFixPipelineRequest request);

    // Dropped once stopped; else added to `submitted` and queued, and a
    // worker started when none runs.
    void submit(const std::string& text) override;
    std::string submitted() const override { return submitted_; }
    bool formatsCode() const override { return coder_.has_value(); }
    bool finishing() const override { return finishing_; }
    // The final result arrived: the dictation stays busy until the end of
    // fixing cancels the pipeline.
    void markFinishing() { finishing_ = true; }
    // Stops it: nothing more accepted or written, the worker cancelled (a
    // fix under way is dropped when it returns).
    void cancel() override;
    std::string written() const override { return written_; }
    std::string writtenOriginal() const override { return writtenOriginal_; }
    const std::string& writtenCoded() const noexcept { return writtenCoded_; }
    std::int64_t writtenCodeSpans() const noexcept { return writtenCodeSpans_; }
    const std::optional<FailedWrite>& failedWrite() const noexcept { return failedWrite_; }
    const std::optional<FailedCode>& failedCoded() const noexcept { return failedCoded_; }
    bool stopped() const noexcept { return stopped_; }
    bool hasFixer() const noexcept { return fixer_.has_value(); }
    // The running worker; none when idle.
    const std::optional<LaunchedTask<void>>& worker() const noexcept { return worker_; }

    // One chunk through the passes on the worker pool, its "Chunk: …" line
    // logged. Owns copies of what it uses.
    Task<DictationTextPipeline::ChunkResult> fix(std::string chunk, bool isFinal) const;

    // Whether the spoken-code pass and the fix changed anything over the
    // whole dictation, given the final rest as recognized, after the code
    // pass and as finally offered.
    Changes changes(const std::string& offered, const std::string& coded, const std::string& recognized) const;
    // `rest` with the fixed and the coded text of the chunk whose write
    // failed in place of that chunk, its code spans, and what changed.
    Unwritten unwritten(const std::string& rest) const override;
    std::int64_t unwrittenCodeSpans() const noexcept { return failedCoded_ ? failedCoded_->spans : 0; }

    // The name of an outcome in the log line ("off" for none).
    static std::string outcomeName(const std::optional<SpokenCodeFormatter::Outcome>& outcome);
    static std::string outcomeName(const std::optional<TranscriptFixer::Outcome>& outcome);

private:
    struct Private {};

public:
    DictationFixPipeline(Private, DictationFixPipelineRequest request);

private:
    static Task<void> working(std::weak_ptr<DictationFixPipeline> weak);
    // The chunk's result written, or the pipeline stopped; false when the
    // worker ends.
    bool delivered(const std::string& chunk, const DictationTextPipeline::ChunkResult& result);

    const std::optional<TranscriptFixer> fixer_;
    const std::optional<SpokenCodeFormatter> coder_;
    const std::function<bool(const std::string& chunk, const std::string& text)> deliver_;
    const std::shared_ptr<Executor> main_;
    const std::reference_wrapper<const SystemEnv> env_;
    const DictationChunkStep step_;
    std::vector<std::string> pending_;
    std::optional<LaunchedTask<void>> worker_;
    bool stopped_ = false;
    std::string submitted_;
    std::string writtenOriginal_;
    std::string writtenCoded_;
    std::string written_;
    std::int64_t writtenCodeSpans_ = 0;
    std::optional<FailedWrite> failedWrite_;
    std::optional<FailedCode> failedCoded_;
    bool finishing_ = false;
};

}  // namespace auren
