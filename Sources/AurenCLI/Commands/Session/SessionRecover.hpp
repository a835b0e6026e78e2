#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionRecoveryCommandRun.hpp"

namespace auren {

// murmel session recover <path> [--no-transcribe] [--no-postprocess] [--force]
//     [--current-vocabulary] [--json]
//
// Brings back a meeting whose recorder stopped unexpectedly
// (SessionRecoveryCommand): its saved audio indexed, a torn journal repaired
// after a backup, the transcript rebuilt from the saved phrases with only
// the audio they do not cover transcribed again, then the speakers labelled
// and the transcript files rewritten. Each new progress line on standard
// error; the summary, or with --json the result document, on standard
// output; then each warning on standard error; ends with the outcome's exit
// code. A session ID is looked up in the default sessions folder only.
// Installs no interrupt handling: a signal ends the process, and the
// session's lease goes with it.
class SessionRecover final : public Command {
public:
    static constexpr const char* name = "recover";
    static constexpr const char* abstract =
        "Recover an interrupted session: index its saved audio, rebuild its transcript, and label its speakers.";

    static std::string discussion();

    // The document --json prints: the session's ID, status, chunk count and
    // saved seconds from the recovered manifest (ID and status left out, the
    // count and seconds 0, without one), the recovery's findings, the
    // rebuild's five fields, the post-processing record, the summary, the
    // warnings and the exit code.
    static nlohmann::json result(const SessionRecoveryCommand::Outcome& outcome);

    // The words, names and corrections of today for the missed audio of
    // `session`: corrections.json and words.json of the support folder (a
    // load failure is the usage error "--current-vocabulary: <why>") and the
    // names of the people store in ascending order (an unreadable store
    // names nobody).
    static std::vector<std::string> currentVocabulary(const std::filesystem::path& session);

    // The sentence added to the error of a run that failed after the archive
    // was recovered and before its transcript was rebuilt (the step last told
    // being `reached`), when it was to `transcribe`: how `session
    // deep-transcribe` transcribes the meeting from its saved audio instead.
    static std::optional<std::string> rebuildRetryNote(bool transcribe,
                                                       std::optional<SessionRecoveryCommand::Step> reached,
                                                       const std::string& session,
                                                       const std::function<bool()>& finalTranscriptModel);

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::string path_;
    bool noTranscribe_ = false;
    bool noPostprocess_ = false;
    bool force_ = false;
    bool currentVocabulary_ = false;
    bool json_ = false;
};

}  // namespace auren
