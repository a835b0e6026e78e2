#pragma once

#include <functional>
#include <optional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionRenameCommand.hpp"

namespace auren {

// murmel session rename <path> [<name> | --generated] [--json]
//
// Gives a meeting a name of the user's own, or with --generated (or a name
// that is empty once cleaned) the title the local model wrote, or its
// default name while there is none (SessionRenameCommand). Prints the
// outcome's message with the title the meeting now shows, or the outcome as
// JSON, and ends with its exit code (0 saved or unchanged, 3 saved with a
// warning, 1 nothing committed). The app passes the hidden --expect-id so
// that a folder now holding another meeting is left alone. Installs no
// interrupt handling.
class SessionRename final : public Command {
public:
    static constexpr const char* name = "rename";
    static constexpr const char* abstract = "Rename a session, or give it back its generated title.";

    static constexpr const char* bothRefusal = "Give a name or --generated, not both.";
    static constexpr const char* neitherRefusal = "Give the new name, or --generated to show the generated title again.";

    // What the command runs for a meeting: SessionRenameCommand::run, or a
    // test's stand-in.
    using Body = std::function<SessionRenameCommand::Outcome(const SessionRenameCommand::Request& request)>;

    static std::string discussion();

    // Prints `outcome` as the command does and answers its exit code: with
    // `json` the document on standard output (and the message on standard
    // error unless the code is 0); otherwise a failure's message on standard
    // error, else one line on standard output: the message, then " Title: "
    // and the title made one line when the outcome has one.
    static int print(const SessionRenameCommand::Outcome& outcome, bool json);

    // The process's time zone as an ICU zone id ("UTC" when it has none).
    static std::string timeZone();

    // `body` empty: SessionRenameCommand::run.
    explicit SessionRename(Body body = {});

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    Body body_;
    std::string path_;
    std::optional<std::string> name_;
    bool generated_ = false;
    bool json_ = false;
    std::optional<std::string> expectedID_;
};

}  // namespace auren
