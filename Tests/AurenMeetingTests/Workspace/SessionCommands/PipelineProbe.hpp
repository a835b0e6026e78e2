/*
 * Stands in for the post-processing pipeline in tests of session commands, recording what the
 * command configured and then answering or throwing as told. The functions it hands out keep a
 * pointer to the probe, so it must stay in place and outlive every run and progress report that
 * uses them.
 */
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren::testsupport {

// A pipeline a session command runs instead of the real one: it answers
// `answer` (or throws `failure`), reports one progress message of `stage`,
// and keeps what the command handed it.
struct PipelineProbe {
    PostProcessingRecord answer;
    // Takes precedence over `answer` when set; null means the run succeeds.
    std::exception_ptr failure;

    int calls = 0;
    std::optional<PostProcessingOptions> options;
    std::shared_ptr<SpeakerDiarizer> diarizer;
    std::shared_ptr<const FreeSpaceProvider> freeSpace;
    std::shared_ptr<const SpeakerProfileStore> profiles;
    std::optional<std::chrono::nanoseconds> wordFixTimeout;
    // False also before any run, so check `calls` as well when expecting false.
    bool deepTranscriberRefuses = false;
    bool voiceSamples = false;
    bool stopRequested = false;
    std::filesystem::path session;
    std::vector<std::string> progress;

    MeetingPostProcessor::Progress progressSink() {
        return [this](const PostProcessingProgress& report) { progress.push_back(report.message); };
    }

    MeetingPostProcessor::Runner runner(PostProcessingStage stage) {
        return [this, stage](const MeetingPostProcessor& processor, const std::filesystem::path& folder,
                             const MeetingPostProcessor::Progress& report, std::stop_token token) {
            ++calls;
            options = processor.options;
            diarizer = processor.diarizer;
            freeSpace = processor.freeSpace;
            profiles = processor.profiles;
            wordFixTimeout = processor.wordFixes.timeout;
            // Tries the factory with an empty stop token just to learn whether it reports an
            // error; a transcriber it makes is dropped at once.
            deepTranscriberRefuses =
                errorOf([&] { processor.deepTranscription.makeTranscriber({}); }).has_value();
            voiceSamples = processor.voiceSamples.extractor.has_value();
            // Sampled before the progress report, so a stop requested from within the progress
            // callback is not seen here.
            stopRequested = token.stop_requested();
            session = folder;
            // Sent before the failure is thrown, so a failing run also leaves its "Working"
            // message.
            report(PostProcessingProgress{stage, std::nullopt, 0.0, "Working"});
            if (failure) std::rethrow_exception(failure);
            return answer;
        };
    }
};

}  // namespace auren::testsupport
