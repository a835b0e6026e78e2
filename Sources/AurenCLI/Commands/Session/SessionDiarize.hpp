#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"

namespace CLI {
class Option;
}

namespace auren {

// murmel session diarize <path> [--force] [--keep-transcript]
//     [--speakers <n> | --min-speakers <n> --max-speakers <n>]
//     [--others-in-room | --no-others-in-room] [--keep-derived]
//     [--after-recording] [--json]
//
// Labels the speakers of a finished meeting and rewrites its transcript
// exports (SessionDiarizeCommand): every labelling outside the recorder runs
// here, the one after a recording made in the app included, which hands the
// session's processing lease over as a descriptor (--lease-fd, hidden, like
// --exclusive-segments and --voice-data). The folder is a path, or a session
// ID looked up in the default sessions folder. Prints each new progress
// line, the summary or the post-processing record as JSON (then the record's
// message on standard error when the run was not done), the speaker notes
// after a run that was done or partly done, and ends with the outcome's exit
// code. Installs no interrupt handling: Ctrl-C ends the process and its
// locks go with it.
class SessionDiarize final : public Command {
public:
    static constexpr const char* name = "diarize";
    static constexpr const char* abstract =
        "Label the speakers of a finished session and rewrite its transcript exports.";

    // Makes the diarizer of a run from the engine settings; the tool's is
    // makeDiarizer over the installed speaker models.
    using DiarizerMaker =
        std::function<std::shared_ptr<SpeakerDiarizer>(const std::map<std::string, std::string>& engineOverrides)>;

    SessionDiarize();
    explicit SessionDiarize(DiarizerMaker makeDiarizer);

    static std::string discussion();

    void configure(CLI::App& app) override;
    // The speaker counts and the lease descriptor, before any file is read.
    void validate() override;
    void run() override;

    // The body's request the parsed options ask for: the folder path, the
    // speaker count hint, the engine settings, the pipeline's options, the
    // recording's hand-off and a 30-second wait for the recorder.
    SessionDiarizeCommand::Request request() const;

private:
    DiarizerMaker makeDiarizer_;
    std::string path_;
    bool force_ = false;
    bool keepTranscript_ = false;
    std::optional<std::int64_t> speakers_;
    std::optional<std::int64_t> minSpeakers_;
    std::optional<std::int64_t> maxSpeakers_;
    CLI::Option* othersInRoom_ = nullptr;  // --others-in-room and --no-others-in-room, in the order given
    bool keepDerived_ = false;
    bool afterRecording_ = false;
    bool json_ = false;
    std::optional<std::string> exclusiveSegments_;  // "true" or "false"
    bool voiceData_ = false;
    std::optional<std::int32_t> leaseFd_;
};

}  // namespace auren
