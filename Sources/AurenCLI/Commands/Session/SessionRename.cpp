/*
 * Gives a session a user's name or returns it to its generated title. Parsing fills optional
 * fields, validation insists on exactly one of a name and --generated, and the run turns them into
 * a request in which a missing name means the generated title. The request goes through a
 * replaceable body, and the outcome is printed before its code is thrown as the exit code.
 */
#include "AurenCLI/Commands/Session/SessionRename.hpp"

#include <CLI/CLI.hpp>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <utility>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Console/OneLineName.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingUserName.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

std::string SessionRename::discussion() {
    const std::string limit = std::to_string(MeetingNaming::maximumUserNameCharacters);
    return "The name is kept as yours: murmel session list and the transcript files show it, and no title the "
           "local model writes replaces it. With --generated (or an empty name) the session shows the title the "
           "local model wrote again, or its default name until there is one. A name is one line of at most " +
           limit +
           " characters (a longer one is cut, at a space when it can be). The transcript files are rewritten so "
           "the Markdown heading follows; nothing is summarized again. Renaming is available during recording, "
           "saving, and background processing, including interrupted sessions. Unreadable naming metadata "
           "prevents saving the name; brief contention with another naming or publication operation asks you to "
           "try again. Exits 0 when saved or unchanged, 3 when saved with an export or durability warning (retry "
           "the same rename to update transcript files), and 1 when naming metadata could not be committed. "
           "Export failures do not undo the saved name.";
}

// Only returns the code; throwing it is left to run, so other callers can print an outcome without
// ending the command.
int SessionRename::print(const SessionRenameCommand::Outcome& outcome, bool json) {
    const int code = outcome.exitCode;
    if (json) {
        Console::json(outcome);
        if (code != ExitStatus::success) Console::err(outcome.message);
        return code;
    }
    // Only an outright failure goes to standard error here. A rename saved with a warning (code 3)
    // falls through to standard output, with the title if there is one.
    if (code == ExitStatus::failure) {
        Console::err(outcome.message);
        return code;
    }
    std::string line = outcome.message;
    if (outcome.title) line += " Title: " + oneLineName(*outcome.title);
    Console::out(line);
    return code;
}

// createDefault hands over ownership of the zone, hence the unique_ptr. Both a null zone and an
// empty id end as "UTC", so the result is never empty.
std::string SessionRename::timeZone() {
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    if (!zone) return "UTC";
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text.empty() ? "UTC" : text;
}

SessionRename::SessionRename(Body body) : body_(std::move(body)) {
    // An empty body is replaced here once, so run can call body_ without testing it.
    if (!body_) body_ = [](const SessionRenameCommand::Request& request) { return SessionRenameCommand::run(request); };
}

void SessionRename::configure(CLI::App& app) {
    setDiscussion(app, discussion());
    app.add_option("path", path_, "Path to a .auren folder, or a session ID.")->required()->type_name("<path>");
    // Stored through a callback into an optional, so that a name left out stays distinct from one
    // given as empty text.
    app.add_option_function<std::string>(
           "name", [this](const std::string& value) { name_ = value; }, "The new name. Leave it out with --generated.")
        ->type_name("<name>");
    app.add_flag("--generated", generated_, "Show the title the local model wrote again instead of a name you gave.");
    app.add_flag("--json", json_, "Print the result as JSON.");
    // Only the app passes it: the id it believes the folder holds.
    app.add_option_function<std::string>(
           "--expect-id", [this](const std::string& value) { expectedID_ = value; }, "")
        ->type_name("<id>")
        ->group("");
}

// Tests whether a name was given, not what it holds: an empty name passes and is left to the
// rename itself.
void SessionRename::validate() {
    if (generated_ && name_) throw ValidationError(bothRefusal);
    if (!generated_ && !name_) throw ValidationError(neitherRefusal);
}

void SessionRename::run() {
    // Relies on validate having run: without --generated name_ is set, so nullopt reaches the
    // request only when the generated title was asked for.
    SessionRenameCommand::Request request(SessionLocator::resolve(path_, AurenPaths::sessions()),
                                          generated_ ? std::nullopt : name_, {},
                                          SpeakerProfileStore(AurenPaths::speakerProfiles(), SystemEnv::host()),
                                          SystemEnv::host());
    request.jobLock = DeepTranscriptionLock::file();
    request.timeZone = timeZone();
    request.expectedID = expectedID_;
    const int code = print(body_(request), json_);
    if (code != ExitStatus::success) throw ExitCode(code);
}

}  // namespace auren
