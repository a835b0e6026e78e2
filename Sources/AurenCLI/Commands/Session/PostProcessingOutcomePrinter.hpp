#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSnapshotDiagnostics.hpp"

namespace auren {

// How the session commands that run the post-processing pipeline (diarize,
// fix-words, languages, deep-transcribe) report its outcome: the record as
// JSON on standard output with --json; the summary on standard output when
// the run was done and on standard error otherwise (with --json only when it
// was not done, and for diarize the record's own message instead); after a
// run that was done or partly done, the notes of the session's speaker
// snapshot on standard error; then the outcome's exit code.
struct PostProcessingOutcomePrinter {
    // What goes to standard error beside the JSON record of a run that was
    // not done.
    enum class JSONProblem {
        summary,        // the outcome's summary line
        recordMessage,  // the record's message, nothing when it has none
    };

    struct Printed {
        PostProcessingRecord record;
        std::int32_t exitCode = 1;  // 0 done, 3 partly done, else nothing done
        std::string summary;
        std::filesystem::path session;  // whose speaker notes follow
        bool json = false;
        JSONProblem jsonProblem = JSONProblem::summary;
    };

    // Where the lines go.
    struct Output {
        std::function<void(const PostProcessingRecord& record)> json;  // Console::json
        std::function<void(const std::string& line)> out;              // Console::out
        std::function<void(const std::string& line)> err;              // Console::err
        // The session's speaker notes on standard error: the snapshot's
        // diagnostics printed by SpeakerCommand::printNotes, nothing when the
        // snapshot cannot be loaded.
        std::function<void(const std::filesystem::path& session)> notes;

        static Output console();
    };

    // Prints the outcome as above; the status the command ends with (the
    // outcome's exit code). An encoding failure of the record is thrown.
    static std::int32_t print(const Printed& printed, const Output& output = Output::console());

    // print on the console, then ends the command (ExitCode) unless the
    // status is 0.
    static void printAndEnd(const Printed& printed);

    // The diagnostics of the session's speaker snapshot (no profile names,
    // saved voice matches applied), read through the file layer of `env`;
    // none when it cannot be loaded. Throws only CancellationError.
    static std::optional<SpeakerSnapshotDiagnostics> snapshotDiagnostics(const std::filesystem::path& session,
                                                                         const SystemEnv& env);
};

}  // namespace auren
