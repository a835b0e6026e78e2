#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"

namespace CLI {
class Option;
}
#include "AurenSpeakers/Export/ExportFormat.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// murmel session export <session> (--format md|json|txt [-o <path>] | --all)
//
// One meeting's transcript with its speaker labels and the names of the
// people the user knows (SessionExports): rendered to standard output as
// written, to a new file that never replaces anything (its path printed), or,
// with --all, as the meeting's three maintained files in exports/ (the
// folder's path printed, each hand-edited copy kept aside and named on
// standard error). The snapshot's notes follow on standard error. A session
// ID is looked up in the default sessions folder only. Installs no interrupt
// handling.
class SessionExport final : public Command {
public:
    static constexpr const char* name = "export";
    static constexpr const char* abstract =
        "Write a session's transcript with speaker labels as Markdown, JSON, or text.";
    static constexpr const char* discussion =
        "With --format, the transcript is written to stdout, or with --output to a new file (never over an "
        "existing one). With --all, the session's exports/ folder (transcript.md, transcript.json, transcript.txt) "
        "is rewritten and its path printed; a copy there that was edited by hand is kept under a new name first. "
        "No export contains voice data.";

    static constexpr const char* allAloneMessage =
        "--all rewrites every format in exports/; use it without --format or --output.";
    static constexpr const char* chooseFormatMessage = "Choose --format md, json, or txt, or use --all.";

    // What refuses the export of a meeting without any transcript whose
    // recording did not finish: "This meeting is still recording or being
    // saved, so it has no transcript to export yet; try again once it is
    // saved." while `writerActive`, "This session was not finished properly,
    // so it has no transcript to export yet; run murmel session recover <id>
    // first to make one." after a recorder that ended without finishing;
    // none for a finished meeting (the snapshot's own sentence stands).
    static std::optional<std::string> unfinishedRefusal(const SessionManifest& manifest, bool writerActive);

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    // Renders or rewrites the exports of `session` (as run describes).
    void write(const std::filesystem::path& session) const;

    std::string session_;
    ExportFormat format_ = ExportFormat::md;
    CLI::Option* formatOption_ = nullptr;
    std::optional<std::string> output_;
    bool all_ = false;
};

}  // namespace auren
