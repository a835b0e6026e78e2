#pragma once

#include <filesystem>
#include <string>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// murmel session inspect <path>
//
// Checks one session folder and says what is interrupted, damaged, missing
// or not yet indexed, without changing a file or taking a lock. While a
// writer holds the session only the manifest is read. Ends with 0 when the
// archive passes, and with "Archive needs attention; no files were
// changed." (status 1) when it needs recovery. The folder is a path, or a
// session ID looked up in the default sessions folder.
class SessionInspect final : public Command {
public:
    static constexpr const char* name = "inspect";
    static constexpr const char* abstract =
        "Validate an archive and report interrupted or damaged files without changing it.";

    // The meeting's name: meeting.json's when it has one that is not blank,
    // else the manifest's; an unusable meeting.json counts as none. Read
    // through the file layer of `env`.
    static std::string meetingName(const std::filesystem::path& session, const SessionManifest& manifest,
                                   const SystemEnv& env);

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::string path_;
};

}  // namespace auren
