#pragma once

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleExtractor.hpp"

namespace auren {

// murmel speakers embed <session> --track mic|system --turns <list>|- --json
//
// The worker through which the app gets the voice embeddings of some turns
// without loading the speaker models itself (hidden from the group's help).
// The turns are IDs of the session's current labels on the track, or spans
// "ID@start-end" in session seconds embedded as they are; with "-" they come
// on standard input, one a line. It prints one TurnEmbeddingsOutput line,
// and only to a pipe or a socket: voice data never lands on a terminal or in
// a file. Its audio is rendered into a private work folder
// ("auren-voice-<UUID>", 0700) in the temporary folder, which is removed
// however the command ends: SIGTERM removes it and ends the process with 143
// (SIGINT with 130, SIGHUP with 129). Nothing of the session or the people
// store is changed.
class SpeakersEmbed final : public Command {
public:
    static constexpr const char* name = "embed";
    static constexpr const char* abstract = "Print the voice embeddings of some turns to a pipe (used by the Murmel app).";

    // The most bytes of turns read from standard input (16 MiB).
    static constexpr std::size_t inputLimit = 16'777'216;

    struct Dependencies {
        // The extractor of a session folder that renders into `workFolder`;
        // none when the speaker models are missing (or the labels unreadable).
        std::function<std::shared_ptr<VoiceSampleExtractor>(const std::filesystem::path& session,
                                                            const std::filesystem::path& workFolder)>
            makeExtractor;
        // The folder the work folder is made in.
        std::function<std::filesystem::path()> temporaryFolder;

        // The tool's extractor (makeVoiceSampleExtractor) and the private
        // temporary folder.
        static Dependencies live();
    };

    explicit SpeakersEmbed(Dependencies dependencies = Dependencies::live());

    void configure(CLI::App& app) override;
    // Usage errors: "murmel speakers embed prints JSON only; add --json."
    // without --json, "--track must be mic or system." for any other track.
    void validate() override;
    void run() override;

    // All of `fd` as text. Throws AurenError: io "Cannot read the turns from
    // stdin." when a read fails; invalidInput "Too many turns on stdin." past
    // inputLimit bytes and "The turns on stdin are not UTF-8 text.".
    static std::string readStandardInput(int fd = STDIN_FILENO);

    // The entries of a turn list, in order, duplicates kept: cut at every
    // comma and line break (LF, VT, FF, CR, NEL, U+2028, U+2029), each
    // trimmed of tabs and spaces (any space separator), empty ones dropped.
    static std::vector<std::string> entries(std::string_view text);

private:
    Dependencies dependencies_;
    std::string session_;
    std::string track_;
    std::string turns_;
    bool json_ = false;
};

}  // namespace auren
