#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobKindOf.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionQueue.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"

namespace auren {

// The job kind of final transcripts: it runs `murmel session
// deep-transcribe <folder> --json` on the queued meetings one at a time,
// run-now items first (also on battery and with automatic final transcripts
// off, with --force), automatic items on mains or unknown power. The kind
// owns the queue, saves it after every change and at every look, removes a
// meeting once its pass is done and tells the app of every pass once the
// coordinator has settled it. Everything runs on the main executor; `save`
// is called inside the kind's operations, so the saved queue never lags
// behind a decision.
class DeepTranscriptionJobs final : public BackgroundJobKindOf<PostProcessingRecord> {
public:
    // What the app answers at each look.
    struct Conditions {
        bool enabled = false;  // automatic final transcripts after meetings are on
        bool modelInstalled = false;
        DeepTranscriptionSchedule::Power power = DeepTranscriptionSchedule::Power::unknown;

        bool operator==(const Conditions&) const = default;
    };

    // What the app hears of one pass.
    struct PassReport {
        std::string sessionID;
        // The meeting's queue item when the pass ended; none when the meeting
        // was no longer queued (the user cancelled it).
        std::optional<DeepTranscriptionQueue::Item> item;
        DeepTranscriptionSchedule::PassEnd end;
        CommandResult<PostProcessingRecord> result;

        bool operator==(const PassReport&) const = default;
    };

    // What the kind is made with.
    struct Setup {
        DeepTranscriptionQueue queue;  // as last saved
        // Stores the whole queue.
        std::function<void(const DeepTranscriptionQueue&)> save = [](const DeepTranscriptionQueue&) {};
        // Asked afresh at each look.
        std::function<Conditions()> conditions = [] { return Conditions{}; };
        // Whether a queued meeting's session folder is still there; by
        // default whether anything is at the path (lstat).
        std::function<bool(const std::string& path)> exists = pathExists;
    };

    static constexpr std::string_view kindName = "Deep transcription";
    // The operation under which a meeting is marked while its pass runs.
    static constexpr std::string_view runningTextValue = DeepTranscriptionSchedule::inProgressText;
    static constexpr std::int64_t maxOutputBytes = 16 * 1024 * 1024;
    // Seconds before a meeting held by another process is tried again.
    static constexpr double retrySeconds = 60;

    // Saves nothing.
    explicit DeepTranscriptionJobs(Setup setup);

    const DeepTranscriptionQueue& queue() const noexcept { return queue_; }
    // Replaces the queue and saves it.
    void setQueue(DeepTranscriptionQueue queue);

    // Told of every pass once it has settled.
    std::function<void(const PassReport&)> onEnded = [](const PassReport&) {};

    // The passes that ended and have not settled yet, by session ID.
    const std::map<std::string, PassReport>& reports() const noexcept { return reports_; }

    // The command of an item's pass.
    static BackgroundJobCommand command(const DeepTranscriptionQueue::Item& item);

    // Anything is at `path`, a dangling link too.
    static bool pathExists(const std::string& path);

    std::string name() const override { return std::string(kindName); }
    std::string runningText() const override { return std::string(runningTextValue); }
    void willLook(const std::optional<std::string>& running) override;
    std::optional<BackgroundJobPick> next(const BackgroundJobHolds& holds) override;
    bool askedForWaiting(const BackgroundJobHolds& holds) override;
    BackgroundJobEnd ended(const std::string& sessionID, const CommandResult<PostProcessingRecord>& result,
                           bool preempted) override;
    double retryDelay(std::int64_t attempts) override;
    void settled(const std::string& sessionID) override;

private:
    const DeepTranscriptionQueue::Item* firstItem(std::string_view sessionID) const;

    DeepTranscriptionQueue queue_;
    const std::function<void(const DeepTranscriptionQueue&)> save_;
    const std::function<Conditions()> conditions_;
    const std::function<bool(const std::string&)> exists_;
    std::map<std::string, PassReport> reports_;
};

}  // namespace auren
