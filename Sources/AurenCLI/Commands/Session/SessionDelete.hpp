#pragma once

#include <string>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// murmel session delete <path> [--audio-only] [--yes] [--json]
//
// Moves a meeting's folder to the Trash (its recorder log deleted with it),
// or with --audio-only deletes its audio for good and keeps the transcript,
// the speaker labels and the exports; either way the session's voice data
// goes. Without --yes nothing is touched and no lock is taken: the command
// fails with the sentence that names what it would delete. Otherwise it
// works under the session's processing lease (1 s), released on every path
// before the result is printed; a folder with no manifest file at all goes
// to the Trash through SessionDeletion, which takes the lease itself.
// Installs no interrupt handling.
class SessionDelete final : public Command {
public:
    static constexpr const char* name = "delete";
    static constexpr const char* abstract =
        "Move a session to the Trash, or with --audio-only delete its audio and keep the rest.";

    // What --json prints; every field always present.
    struct Result {
        std::string sessionID;  // the manifest's id, else the folder's name without ".auren"
        std::string name;       // the manifest's name as stored, else ""
        std::string deleted;    // "meeting" or "audio"
        std::string path;       // the session folder, where it was before the deletion
    };

    static std::string discussion();

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::string path_;
    bool audioOnly_ = false;
    bool yes_ = false;
    bool json_ = false;
};

void to_json(nlohmann::json& j, const SessionDelete::Result& result);

}  // namespace auren
