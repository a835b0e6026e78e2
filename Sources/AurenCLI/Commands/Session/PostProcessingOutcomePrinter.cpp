/*
 * Decides which stream each part of a post-processing outcome goes to and which status the command
 * ends with. The decisions sit in print, which writes through a set of callbacks, so they don't
 * depend on the console; the console set is the default. A caller that still has work to do before
 * ending uses print and throws the status itself, while printAndEnd does both.
 */
#include "AurenCLI/Commands/Session/PostProcessingOutcomePrinter.hpp"

#include <exception>

#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"

namespace auren {

PostProcessingOutcomePrinter::Output PostProcessingOutcomePrinter::Output::console() {
    return Output{
        [](const PostProcessingRecord& record) { Console::json(record); },
        [](const std::string& line) { Console::out(line); },
        [](const std::string& line) { Console::err(line); },
        [](const std::filesystem::path& session) {
            if (const auto diagnostics = snapshotDiagnostics(session, SystemEnv::host())) {
                SpeakerCommand::printNotes(*diagnostics);
            }
        },
    };
}

std::int32_t PostProcessingOutcomePrinter::print(const Printed& printed, const Output& output) {
    const bool done = printed.exitCode == ExitStatus::success;
    if (printed.json) {
        output.json(printed.record);
        if (!done) {
            // Standard output holds the record alone, so the reason goes to standard error. With
            // recordMessage and a record without a message, nothing is written there.
            if (printed.jsonProblem == JSONProblem::summary) {
                output.err(printed.summary);
            } else if (printed.record.message) {
                output.err(*printed.record.message);
            }
        }
    } else if (done) {
        output.out(printed.summary);
    } else {
        output.err(printed.summary);
    }
    // Statuses 0 and 3 bring the speaker notes; after a 1 they are left out.
    if (done || printed.exitCode == ExitStatus::partial) output.notes(printed.session);
    return printed.exitCode;
}

void PostProcessingOutcomePrinter::printAndEnd(const Printed& printed) {
    const std::int32_t status = print(printed);
    if (status != ExitStatus::success) throw ExitCode(status);
}

std::optional<SpeakerSnapshotDiagnostics> PostProcessingOutcomePrinter::snapshotDiagnostics(
    const std::filesystem::path& session, const SystemEnv& env) {
    try {
        return SpeakerSessionSnapshot::load(session, {}, true, env).diagnostics();
    } catch (...) {
        // Cancellation must not pass for a snapshot that cannot be loaded, so it is rethrown
        // unchanged.
        if (isCancellation(std::current_exception())) throw;
        return std::nullopt;
    }
}

}  // namespace auren
