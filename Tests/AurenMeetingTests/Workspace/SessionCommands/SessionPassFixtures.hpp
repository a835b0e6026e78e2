#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/PostProcessing/StageResult.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingServices.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"
#include "Workspace/SessionCommands/PipelineProbe.hpp"

namespace auren::testsupport {

// An outcome of `stage` that succeeded (unless `result` says otherwise) with `message`.
inline StageOutcome passStage(const PostProcessingStage& stage, std::optional<std::string> message,
                              StageResult result = StageResult::succeeded) {
    return StageOutcome{stage, result, std::move(message), 1.5};
}

// A record of session S-1 in `state` with `message` and `stages`.
inline PostProcessingRecord passRecord(const PostProcessingState& state, std::optional<std::string> message,
                                       std::vector<StageOutcome> stages = {}) {
    PostProcessingRecord record;
    record.sessionID = "S-1";
    record.state = state;
    record.message = std::move(message);
    record.stages = std::move(stages);
    return record;
}

// `speakers`, a speaker summary that ends with the session's exports folder,
// with `sentence` put before that folder.
inline std::string beforeExports(const std::string& speakers, const std::string& sentence,
                                 const std::filesystem::path& session) {
    const std::string exports = "Exports: " + SessionPaths::exports(session).string();
    EXPECT_TRUE(speakers.ends_with(exports)) << speakers;
    return speakers.substr(0, speakers.size() - exports.size()) + sentence + " " + exports;
}

// The services a pass runs the real pipeline with: no speaker models, no
// speech engine, room enough on the disk.
inline PostProcessingServices passServices() {
    return {.freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()),
            .workers = WorkerPool::current(),
            .env = testEnv()};
}

// A pipeline that answers a record that succeeded (or `answer`, or throws
// `failure`) and keeps what a session pass command (SessionLanguagesCommand,
// SessionWordFixesCommand) handed it.
struct PassProbe : PipelineProbe {
    PassProbe() { answer = passRecord(PostProcessingState::succeeded, std::nullopt, {}); }

    // A run of `Command` through this pipeline.
    template <class Command>
    typename Command::Outcome run(const typename Command::Request& request,
                                  PostProcessingServices services = passServices(), std::stop_token stop = {}) {
        return Command::run(request, std::move(services), progressSink(), std::move(stop),
                            runner(PostProcessingStage::transcript));
    }
};

// A meeting whose microphone heard "hello there", saved and finished unless
// `recording`.
class SavedPassMeeting {
public:
    explicit SavedPassMeeting(bool recording = false) {
        Transcript heard;
        heard.id = "R1";
        heard.createdAt = dateFromUnixSeconds(1'700'000'000);
        heard.locale = "en-US";
        TranscriptSegment segment{"m1", 1.2, 1.8, "hello there"};
        segment.track = "mic";
        heard.segments = {segment};
        fixture_.archive()->saveTranscript(heard, false);
        if (!recording) fixture_.close();
    }

    const std::filesystem::path& session() const { return fixture_.session(); }
    // Every file of the session but the lock files, with its content.
    std::map<std::string, std::string> files() const { return sessionFiles(session()); }

private:
    LiveSessionFixture fixture_;
};

}  // namespace auren::testsupport
