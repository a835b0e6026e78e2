#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Session/MeetingNameSource.hpp"
#include "AurenCore/Speakers/SpeakerDiarizer.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingServices.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/VoiceSampleSource.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixDependencies.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionImporter.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

class ProcessingLease;

// The body of `session import`: one local audio file made a new, published
// meeting session (SessionImporter), then, when it was transcribed and
// labelling was asked for, post-processed under the session's processing
// lease right away. Expected partial results are exit code 3; failures
// before the session exists are thrown.
struct SessionImportCommand {
    // The pipeline's calls: MeetingPostProcessor::run and
    // SessionDiarizeCommand::summary unless a test passes its own.
    struct Pipeline {
        std::function<PostProcessingRecord(const MeetingPostProcessor& processor, const std::filesystem::path& session,
                                           std::shared_ptr<ProcessingLease> lease,
                                           MeetingPostProcessor::Progress progress, std::stop_token stop)>
            run = processorRun;
        std::function<std::string(const PostProcessingRecord& record, const std::filesystem::path& session,
                                  const SystemEnv& env)>
            summary = diarizeSummary;

        static PostProcessingRecord processorRun(const MeetingPostProcessor& processor,
                                                 const std::filesystem::path& session,
                                                 std::shared_ptr<ProcessingLease> lease,
                                                 MeetingPostProcessor::Progress progress, std::stop_token stop);
        static std::string diarizeSummary(const PostProcessingRecord& record, const std::filesystem::path& session,
                                          const SystemEnv& env);
    };

    struct Request {
        std::filesystem::path file;  // the audio file to import
        std::string name;            // the meeting's name
        std::filesystem::path root;  // the sessions folder that receives the session
        std::string locale;          // the transcription's recognition locale
        SpeechBackend backend = SpeechBackend::speech;
        std::vector<std::string> vocabulary;
        bool transcribe = false;
        bool postprocess = false;  // label speakers after a transcription
        std::string transcriptionFailureAdvice;  // told after a failed transcription
        std::vector<std::string> languages;
        std::optional<MeetingNameSource> nameSource;
        Pipeline pipeline{};  // how a labelling is run and summed up
    };

    struct Outcome {
        std::filesystem::path session;  // the published session folder
        std::int32_t exitCode = 0;      // 0, or 3 when labelling was left undone or the file was cut off
        std::optional<std::string> summary;
        std::optional<PostProcessingRecord> postProcessing;  // of a run that completed

        bool operator==(const Outcome&) const = default;
    };

    // Who hears how far the import and the labelling are.
    struct Progress {
        SessionImporter::Progress importing;    // the import's fraction
        MeetingPostProcessor::Progress labelling;  // the pipeline's reports
    };

    // Imports the request's file (speech sessions from the services'
    // `makeSpeech`, else the default engine's, without a time limit; dated and
    // staged on the services' `env`) and, when
    // both `transcribe` and `postprocess` are set, post-processes it through
    // the request's pipeline with every option off and no final-transcript
    // engine (the services' deep transcription is not used). The lease the import hands over is
    // released on every path.
    //
    // Throws what the import throws, but a plain cancellation of the import
    // becomes `incomplete` "The import was cancelled; nothing was imported.".
    // Errors and cancellation of the labelling only shape the outcome's
    // summary (exit code 3), and so does a file that ends before its audio
    // does (its warning first). Blocks the calling thread; a stop of `stop`
    // cancels.
    static Outcome run(const Request& request, PostProcessingServices services, Progress progress,
                       std::stop_token stop = {});

private:
    // The outcome of the labelling of the imported session, when asked for.
    static Outcome labelled(const Request& request, const SessionImporter::ImportedSession& imported,
                            PostProcessingServices services, MeetingPostProcessor::Progress progress,
                            const std::stop_token& stop);
};

}  // namespace auren
