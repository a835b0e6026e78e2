#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleExtractor.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// The voice sample extractor of a process without the speaker models (the
// app): it runs `murmel speakers embed <session> --track <track> --turns -
// --json`, hands it the turns on its standard input, one `ID@start-end` line
// each, reads the one TurnEmbeddingsOutput line it prints and keeps the
// embeddings of the turns it asked for.
//
// Each call has its own files in `temporaryDirectory`: the turn list, in a
// file created exclusively (0600) and unlinked at once, so that the child
// reads a file without a name, and the child's standard error, in
// "auren-embed-<UUID>.log", created exclusively (0600, never through a link)
// and removed however the call ends. The call blocks its thread until the
// child has closed its output and ended; a stop request sends it SIGTERM
// (the command then removes its own work folder and exits with 143) and the
// call throws CancellationError once the child is gone. Calls may run side
// by side. Log lines go to the category "profiles".
class SubprocessVoiceSampleExtractor final : public VoiceSampleExtractor {
public:
    // The name prefix of a call's files.
    static constexpr std::string_view filePrefix = "auren-embed-";
    // The most output a call reads (64 MiB); one byte more is refused.
    static constexpr std::size_t outputLimit = 67'108'864;

    // A call's log file is removed through the file steps of `env`, which
    // must outlive the extractor.
    SubprocessVoiceSampleExtractor(std::filesystem::path executable, std::filesystem::path temporaryDirectory,
                                   const SystemEnv& env);

    const std::filesystem::path& executable() const noexcept { return executable_; }
    const std::filesystem::path& temporaryDirectory() const noexcept { return temporaryDirectory_; }

    // The embeddings the tool made for `turns`, in the tool's order, those of
    // turns not asked for dropped; none for no turns, without starting the
    // tool. Throws AurenError:
    //   invalidInput "A turn ID cannot contain a comma, an @, or a line
    //     break." for an empty ID or one holding a comma, an at sign or a
    //     line break (nothing is started);
    //   io "Cannot pass the turns to the murmel tool: <reason>.", "Cannot
    //     start the murmel tool: <reason>.", "The murmel tool returned more
    //     voice data than Murmel accepts." (the child is terminated), "The
    //     murmel tool returned voice data Murmel cannot read.";
    //   unavailable with the last line of the tool's error output when it
    //     exits with a code other than 0 (without its "Error: "), or "The
    //     murmel tool could not learn this voice (exit <code>)." when it said
    //     nothing; "The murmel tool is newer than this app; rebuild Murmel."
    //     for a document of another schema version;
    // the spawner's errors unchanged, and CancellationError.
    std::vector<TurnEmbedding> turnEmbeddings(const std::filesystem::path& session, const std::string& track,
                                              const std::vector<TurnRef>& turns, std::stop_token stop) override;

    // speakers embed <session path> --track <track> --turns - --json
    static std::vector<std::string> arguments(const std::filesystem::path& session, const std::string& track);

    // The turn list the command reads: span(turn) and a line feed for each
    // turn, in order.
    static std::string turnList(const std::vector<TurnRef>& turns);

    // "<id>@<start>-<end>": the numbers in the shortest text that reads back
    // to the same double (NumberText: "20.0", "5e-05").
    static std::string span(const TurnRef& turn);

    // The span an entry writes, or nothing when it is none: the ID is all
    // before the last "@" (not empty); the start and the end are split at the
    // last "-" after it that is neither its first character nor right after
    // an "e" or "E" (an exponent's sign); both must be whole numbers as text,
    // finite, the start 0 or more and less than the end.
    static std::optional<TurnRef> parseSpan(std::string_view entry);

    // A descriptor of a file without a name that holds `bytes`, positioned
    // at its start: created in `folder` exclusively (0600, close-on-exec),
    // unlinked at once, then written. Throws AurenError::io "Cannot pass the
    // turns to the murmel tool: <reason>.".
    static UniqueFD unlinkedFile(std::string_view bytes, const std::filesystem::path& folder);

private:
    struct RunResult {
        std::int32_t code = -1;
        std::string output;
        std::optional<std::string> error;  // the error output's last line when the code is not 0
    };
    RunResult run(const std::vector<std::string>& arguments, std::string_view input, std::stop_token stop) const;

    // All bytes up to the end of the file; none past `limit` bytes.
    static std::optional<std::string> readAll(int fd, std::size_t limit);
    // Waits for `pid` to end without reaping it (a stop can still signal it
    // meanwhile); false when the wait fails.
    static bool waitForEnd(pid_t pid);

    std::filesystem::path executable_;
    std::filesystem::path temporaryDirectory_;
    std::reference_wrapper<const SystemEnv> env_;
};

}  // namespace auren
