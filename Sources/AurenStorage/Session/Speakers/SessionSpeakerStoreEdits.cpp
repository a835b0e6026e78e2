// The speaker edit journal: reading that skips what it cannot read,
// whole-batch appends with the repair of a torn last line, and the
// generation stamp of head and journal.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/JournalLines.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStoreSupport.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::SessionSpeakerStore {

using namespace support;

namespace {

// Reports a bad line by returning false, where validateForAppend throws. `edit` may already be
// filled when an ID check fails, so use it only after true.
bool readableEdit(std::string_view line, SpeakerEdit& edit) {
    if (line.empty()) return false;
    const auto document = AurenJSON::orNothing([&] { return AurenJSON::parse(line); });
    // The version is tested before the fields are decoded, so a line of another schema version is
    // rejected without being read as this one.
    if (!document || SchemaVersion::versionOf(*document) != 1) return false;
    auto decoded = AurenJSON::orNothing([&] { return JSONReader(*document).decode<SpeakerEdit>(); });
    if (!decoded) return false;
    edit = std::move(*decoded);
    return SessionArchiveRules::validToken(edit.id) && SessionArchiveRules::validToken(edit.baseRunID) &&
           (!edit.batchID || SessionArchiveRules::validToken(*edit.batchID));
}

// Holds new edits to the ID and version rules readableEdit applies, so that an appended line is
// not skipped later, and also demands a source.
void validateForAppend(const SpeakerEdit& edit) {
    requireToken(edit.id, "edit ID");
    requireToken(edit.baseRunID, "run ID");
    if (edit.batchID) requireToken(*edit.batchID, "batch ID");
    requireWritableSchema(edit.schemaVersion, "The speaker edit");
    if (edit.source.empty()) throw AurenError::invalidInput("A speaker edit needs a source.");
}

// Cuts a last line without its line feed off the journal, after keeping a
// copy of the whole journal beside it.
void repairTornTail(const Path& session, const SystemEnv& env) {
    const auto dropped = JournalLines::repairTornTail(SessionPaths::edits(session), SessionPaths::tornEditsBackup(session),
                                                      fileByteLimit, env);
    if (!dropped) return;
    log().notice("Repaired a torn speaker edit journal; dropped %{public}ld bytes after a backup",
                 {std::to_string(*dropped)});
}

}  // namespace

EditJournal readEdits(const Path& session, const SystemEnv& env) {
    EditJournal journal;
    const auto bytes = AtomicFile::readIfPresent(SessionPaths::edits(session), fileByteLimit, env);
    // No journal yet gives an empty one that counts as complete.
    if (!bytes) return journal;
    journal.tornTail = JournalLines::forEachLine(*bytes, [&](std::string_view line) {
        SpeakerEdit edit;
        if (readableEdit(line, edit)) {
            journal.edits.push_back(std::move(edit));
        } else {
            // With five complete lines, one of them of schema version 2, the result has four edits
            // and a count of 1, so isComplete() is false.
            ++journal.unreadableLines;
        }
    });
    return journal;
}

void appendEdits(const std::vector<SpeakerEdit>& edits, const Path& session, const SystemEnv& env) {
    // An empty batch neither creates the folder nor repairs the journal.
    if (edits.empty()) return;
    // The whole batch is checked before the disk is touched, so one bad edit in third place also
    // keeps the first two out.
    for (const auto& edit : edits) validateForAppend(edit);
    ensureFolder(session, session / "speakers", false, env);
    // Must come before the append: otherwise the first new line would join the torn fragment and
    // both would become unreadable.
    repairTornTail(session, env);
    std::string batch;
    for (const auto& edit : edits) batch += AurenJSON::line(edit);
    // The lines go out as one string in a single append, which is what keeps a batch together.
    AtomicFile::append(batch, SessionPaths::edits(session), 0600, true, env);
}

// With head "r1" and no journal the stamp is "r1:0"; after a first append of 120 bytes it is
// "r1:120".
std::optional<std::string> generation(const Path& session, const SystemEnv& env) {
    const auto head = readHead(session, env);
    if (!head) return std::nullopt;
    std::int64_t size = 0;
    if (auto parent = AtomicFile::openParentIfPresent(SessionPaths::edits(session), env)) {
        struct stat status {};
        // Does not follow a symbolic link, so a link in the journal's place is refused below as
        // not a regular file.
        if (::fstatat(parent->fd.get(), parent->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // A journal that does not exist leaves the size at 0; other failures are errors.
            if (errno != ENOENT) {
                throw AurenError::io("Cannot inspect speakers/edits.jsonl: " + systemReason(errno) + ".");
            }
        } else if (!S_ISREG(status.st_mode)) {
            throw AurenError::invalidInput("speakers/edits.jsonl is not a regular file.");
        } else {
            size = static_cast<std::int64_t>(status.st_size);
        }
    }
    return head->runID + ":" + std::to_string(size);
}

}  // namespace auren::SessionSpeakerStore
