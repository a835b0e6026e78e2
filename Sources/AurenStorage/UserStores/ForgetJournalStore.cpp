// The forget journal operations of the people store: appends and compaction
// under the people lock, reading without it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/UserStores/ForgetJournal.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

namespace {

constexpr const char* journalName = "forget-journal.jsonl";

// Checked before a line is written; reading the journal does not repeat the check.
void requireValidID(const ForgetRecord& record) {
    if (!SessionArchiveRules::validToken(record.id)) throw AurenError::invalidInput("Invalid forget record ID.");
}

}  // namespace

// Gives no value when there is no journal, which callers treat as an empty one. The read is
// limited by maximumFileBytes.
std::optional<std::string> SpeakerProfileStore::readForgetJournal() const {
    return AtomicFile::readIfPresent(forgetJournalURL(), maximumFileBytes, env_);
}

// The caller must already hold the people lock.
void SpeakerProfileStore::appendLocked(const ForgetRecord& record) const {
    // After a torn last line the append starts with a line feed of its own.
    AtomicFile::append(AurenJSON::line(record), forgetJournalURL(), 0600, true, env_);
}

void SpeakerProfileStore::appendForgetRecord(const ForgetRecord& record) const {
    requireValidID(record);
    withLock([&] { appendLocked(record); });
}

// The database is loaded and the record is built and appended under one lock, so no other holder
// of the lock can change the people between the listing and its journal line. When `listing`
// returns nothing, nothing is written; an invalid id throws before the append.
std::optional<ForgetRecord> SpeakerProfileStore::appendForgetRecord(
    const std::function<std::optional<ForgetRecord>(const SpeakerProfileDatabase&)>& listing) const {
    return withLock([&]() -> std::optional<ForgetRecord> {
        const SpeakerProfileDatabase database = load();
        auto record = listing(database);
        if (!record) return std::nullopt;
        requireValidID(*record);
        appendLocked(*record);
        return record;
    });
}

std::vector<ForgetRecord> SpeakerProfileStore::forgetRecords() const {
    const auto bytes = readForgetJournal();
    if (!bytes) return {};
    auto reading = ForgetJournal::read(*bytes);
    if (reading.tornTail) AtomicFile::log().notice("The forget journal ends with a partial line; it was skipped");
    return std::move(reading.records);
}

std::vector<ForgetRecord> SpeakerProfileStore::pendingForgets() const {
    return ForgetJournal::pendingRequests(forgetRecords());
}

// Everything is derived from a single read, so the three parts describe the same journal even
// though no lock is held. The cleaned ids may include requests that are already done.
SpeakerProfileStore::ForgetState SpeakerProfileStore::forgetState() const {
    const auto bytes = readForgetJournal();
    if (!bytes) return {};
    const auto reading = ForgetJournal::read(*bytes);
    ForgetState state;
    state.pending = ForgetJournal::pendingRequests(reading.records);
    for (const auto& record : reading.records) {
        if (record.state == ForgetRecord::cleaned) state.cleaned.insert(record.id);
    }
    state.unreadable = reading.unreadable;
    return state;
}

bool SpeakerProfileStore::forgetJournalHasUnreadableLines() const {
    const auto bytes = readForgetJournal();
    return bytes && ForgetJournal::read(*bytes).unreadable;
}

bool SpeakerProfileStore::forgetIsCleaned(const std::string& id) const {
    for (const auto& record : forgetRecords()) {
        if (record.id == id && record.state == ForgetRecord::cleaned) return true;
    }
    return false;
}

// Returns the first "stored" line of the request in journal order, whether or not the request has
// finished since.
std::optional<ForgetRecord> SpeakerProfileStore::storedForget(const std::string& id) const {
    for (auto& record : forgetRecords()) {
        if (record.id == id && record.state == ForgetRecord::stored) return std::move(record);
    }
    return std::nullopt;
}

// The journal is read inside the lock; otherwise a line appended between the read and the rewrite
// would be lost.
void SpeakerProfileStore::compactForgetJournal() const {
    withLock([&] {
        const auto bytes = readForgetJournal();
        if (!bytes) return;
        const std::string compacted = ForgetJournal::compacted(*bytes);
        // Also reached when the file holds nothing but noise or a torn tail.
        if (compacted.empty()) {
            removeJournal();
        } else if (compacted != *bytes) {
            // Skipped when compaction changes nothing, which spares a rewrite of the same bytes.
            AtomicFile::write(compacted, forgetJournalURL(), 0600, env_);
        }
    });
}

// Called with the people lock held. The entry is checked and removed through the same open parent
// folder, by name.
void SpeakerProfileStore::removeJournal() const {
    const auto parent = AtomicFile::openParent(forgetJournalURL(), env_);
    struct stat status {};
    if (::fstatat(parent.fd.get(), parent.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return;
    // Links are not followed above, so a symbolic link in the journal's place is refused here too.
    if (!S_ISREG(status.st_mode)) throw AurenError::invalidInput(std::string(journalName) + " is not a regular file.");
    // An entry that vanished after the check counts as removed.
    if (!AtomicFile::unlinkEntry(parent.fd.get(), parent.name, 0, &parent.folder, env_) && errno != ENOENT) {
        throw AurenError::io("Cannot remove " + std::string(journalName) + ": " + systemReason(errno) + ".");
    }
    // Syncs the folder, since the removal is a change to the folder rather than to the file.
    AtomicFile::syncFolder(parent.fd.get(), parent.folder, env_);
}

}  // namespace auren
