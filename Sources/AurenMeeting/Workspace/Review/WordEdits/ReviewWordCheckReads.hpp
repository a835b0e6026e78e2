#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordChecks.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"

namespace auren {

// A review's word checks: the checks read for a snapshot, the one
// background read of them at a time (its owner launches it and hands it
// over), and the refusal answers kept for the labels shown. On the review's
// main executor.
class ReviewWordCheckReads {
public:
    // Reads the word checks of a snapshot of the session folder again.
    using Reader = std::function<Task<ReviewWordChecks>(SpeakerSessionSnapshot, std::filesystem::path)>;
    // Refusal answers by the words asked.
    using Answers = std::map<std::string, std::optional<std::string>>;

    // With the checks read at opening (none: none yet), whose read counts
    // as the first.
    ReviewWordCheckReads(Reader reader, std::optional<ReviewWordChecks> opened);

    // The checks when they were read for `snapshot`.
    const ReviewWordChecks* ready(const SpeakerSessionSnapshot& snapshot) const;
    // The checks last taken in, ready or not; none while a reread is asked.
    const std::optional<ReviewWordChecks>& checks() const noexcept { return checks_; }
    // Takes `checks` in as read, forgetting the answers.
    void take(std::optional<ReviewWordChecks> checks);

    // Drops the checks; true when a read is to start now, false when one
    // runs (which is then stale: one more read follows it).
    bool dropForReread();
    // A read starts: not stale, counted. Returns the reader to run it with.
    const Reader& begin();
    // The read launched by `begin`'s caller.
    void running(LaunchedTask<void> read) { read_ = std::move(read); }
    // What the end of the running read asks for.
    enum class End { readAgain, taken, dropped };
    // The running read ended with `read` (none: failed or cancelled):
    // dropped once `closed`; read again when stale; else taken in (the
    // answers forgotten) when it was read for `shown`, dropped otherwise.
    End ended(std::optional<ReviewWordChecks> read, const SpeakerSessionSnapshot& shown, bool closed);
    // The read running now; none between reads.
    const std::optional<LaunchedTask<void>>& read() const noexcept { return read_; }
    void cancelRead();
    bool stale() const noexcept { return stale_; }
    // The reads started, the opening's counted.
    std::int64_t reads() const noexcept { return reads_; }

    const Answers& answers() const noexcept { return answers_; }
    // The answer kept for `key`; null when none is.
    const std::optional<std::string>* answer(const std::string& key) const;
    void remember(std::string key, std::optional<std::string> answer);
    void forgetAnswers() { answers_.clear(); }

private:
    Reader reader_;
    std::optional<ReviewWordChecks> checks_;
    std::optional<LaunchedTask<void>> read_;
    bool stale_ = false;
    std::int64_t reads_ = 1;
    Answers answers_;
};

}  // namespace auren
