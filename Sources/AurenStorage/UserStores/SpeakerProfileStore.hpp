#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/ErasedCall.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenStorage/UserStores/ForgetRecord.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// The people store: the people the user knows, their voice samples and the
// recognition calibration, in Speakers/profiles.json, together with the
// forget journal beside it. Every change is one read-modify-write under the
// lock file profiles.lock, so that the app and any number of tool runs can
// change the store at once without losing each other's changes. The lock
// waits at most 2 seconds and is not re-entrant: a body run under it must not
// call another locked operation of the store.
//
// The folder is made private (0700) and excluded from backups each time a
// locked operation opens it. `load()` and the journal readers take no lock:
// files are only ever replaced whole or appended to.
class SpeakerProfileStore {
public:
    static constexpr std::int64_t maximumFileBytes = 67'108'864;  // profiles.json and the forget journal

    // What a locked read found: the database, or the error of loading it.
    using LoadOutcome = std::variant<SpeakerProfileDatabase, AurenError>;

    // The forget journal as one read sees it.
    struct ForgetState {
        std::vector<ForgetRecord> pending;  // the pending requests
        std::set<std::string> cleaned;      // requests with a "cleaned" line
        bool unreadable = false;            // some line cannot be read by this build

        bool isCleaned(const std::string& id) const { return cleaned.contains(id); }

        bool operator==(const ForgetState&) const = default;
    };

    // The file steps, lock step and wall clock are those of `env`.
    explicit SpeakerProfileStore(std::filesystem::path directory, const SystemEnv& env)
        : directory_(std::move(directory)), env_(env) {}

    const std::filesystem::path& directory() const noexcept { return directory_; }
    // The environment whose steps the store takes.
    const SystemEnv& env() const noexcept { return env_; }
    std::filesystem::path databaseURL() const { return directory_ / "profiles.json"; }
    std::filesystem::path forgetJournalURL() const { return directory_ / "forget-journal.jsonl"; }

    // Reads, checks and validates profiles.json without the lock; a missing
    // file (or folder) is the empty store. Never writes.
    SpeakerProfileDatabase load() const;

    // The store's rules; throws the first one broken (invalidInput).
    static void validate(const SpeakerProfileDatabase& database);

    // Under the lock: loads the database (a failed load ends the update before
    // `body` runs), lets `body` change a copy, then saves it when it differs
    // from what was loaded. Returns `body`'s result whether or not anything
    // was written.
    template <class Body>
    auto update(Body&& body) const -> std::invoke_result_t<Body&, SpeakerProfileDatabase&> {
        return callErased<SpeakerProfileDatabase>([&](const auto& erased) { updateLocked(erased); }, body);
    }

    // Under the lock: loads the database and hands it to `body`; a failed
    // load ends the operation before `body` runs. Nothing is written.
    template <class Body>
    auto withLockedDatabase(Body&& body) const -> std::invoke_result_t<Body&, const SpeakerProfileDatabase&> {
        return withLock([&] {
            const SpeakerProfileDatabase database = load();
            return body(database);
        });
    }

    // Under the lock: loads the database and hands `body` the outcome, the
    // database or the load's error. `body` always runs once the lock is held.
    template <class Body>
    auto withLockedRead(Body&& body) const -> std::invoke_result_t<Body&, const LoadOutcome&> {
        return withLock([&] {
            const LoadOutcome outcome = loadOutcome();
            return body(outcome);
        });
    }

    // Under the lock: removes the temporary files an interrupted write left in
    // the people folder (regular files ".<token>.tmp") and returns how many.
    std::int64_t purgeTemporaryFiles() const;

    // ---- The forget journal ---------------------------------------------------

    // Appends `record` under the lock. An id that is not a token is refused
    // before anything is opened.
    void appendForgetRecord(const ForgetRecord& record) const;

    // Under the lock: loads the database, asks `listing` for the record to
    // append and appends it; nothing is written when it returns none.
    std::optional<ForgetRecord> appendForgetRecord(
        const std::function<std::optional<ForgetRecord>(const SpeakerProfileDatabase&)>& listing) const;

    // Every readable record in journal order; a torn last line is logged.
    std::vector<ForgetRecord> forgetRecords() const;
    std::vector<ForgetRecord> pendingForgets() const;
    ForgetState forgetState() const;
    bool forgetJournalHasUnreadableLines() const;
    bool forgetIsCleaned(const std::string& id) const;
    // The first "stored" line of the request; nothing when there is none.
    std::optional<ForgetRecord> storedForget(const std::string& id) const;

    // Under the lock: rewrites the journal without finished requests, and
    // removes it when nothing is left.
    void compactForgetJournal() const;

    // The same folder, whatever environment each works in.
    bool operator==(const SpeakerProfileStore& other) const { return directory_ == other.directory_; }

private:
    template <class Body>
    auto withLock(Body&& body) const -> std::invoke_result_t<Body&> {
        return callErased([&](const auto& erased) { runLocked(erased); }, body);
    }

    void runLocked(const std::function<void()>& body) const;
    void updateLocked(const std::function<void(SpeakerProfileDatabase&)>& body) const;
    LoadOutcome loadOutcome() const;
    UniqueFD openDirectory() const;
    std::optional<std::string> readForgetJournal() const;
    void appendLocked(const ForgetRecord& record) const;
    void removeJournal() const;
    static bool validModel(const EmbeddingModelID& model);

    std::filesystem::path directory_;
    std::reference_wrapper<const SystemEnv> env_;
};

}  // namespace auren
