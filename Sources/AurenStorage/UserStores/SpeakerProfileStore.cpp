/*
 * Reads, checks and saves the people database, and runs each changing operation under one lock
 * file in the store's folder. An update takes the lock, loads and validates, lets the body change
 * a copy, adjusts the data that depends on voice samples, and validates again before it writes.
 * Plain loads go without the lock. The lock is not re-entrant, so code running under it must use
 * the unlocked load and not another locked operation.
 */
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <map>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

namespace {

constexpr std::chrono::seconds lockTimeout{2};
constexpr const char* databaseName = "profiles.json";
constexpr const char* lockName = "profiles.lock";

const Log& log() { return AtomicFile::log(); }

bool blank(const std::string& text) { return Unicode::trimmedWhitespace(text).empty(); }

// A sample is damaged when it has no values, when a value or its speech time is NaN or infinite,
// or when its speech time or dropped turn count is negative. Zero is accepted for both of those.
bool isSampleDamaged(const VoiceprintSample& sample) {
    if (sample.embedding.values.empty()) return true;
    for (const float value : sample.embedding.values) {
        if (!std::isfinite(value)) return true;
    }
    return !std::isfinite(sample.speechSeconds) || sample.speechSeconds < 0 || sample.droppedOutlierTurns < 0;
}

// A leftover of an interrupted durable write: ".<token>.tmp".
bool isTemporaryName(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    if (name.size() < 1 + suffix.size() || name.front() != '.' || !name.ends_with(suffix)) return false;
    // Takes the part between the leading dot and the suffix: ".abc.tmp" has 8 characters, so 8 - 1
    // - 4 = 3 are kept, "abc". The size test above keeps this subtraction from wrapping below zero
    // for a name such as ".tmp".
    return SessionArchiveRules::validToken(name.substr(1, name.size() - 1 - suffix.size()));
}

}  // namespace

SpeakerProfileDatabase SpeakerProfileStore::load() const {
    const auto data = AtomicFile::readIfPresent(databaseURL(), maximumFileBytes, env_);
    // Absent bytes mean there is no file yet, which is the normal first start and not an error.
    if (!data) return SpeakerProfileDatabase::empty();
    SpeakerProfileDatabase database = SchemaVersion::decode<SpeakerProfileDatabase>(
        *data, SpeakerProfileDatabase::currentSchemaVersion, databaseName, SchemaVersion::DamageMessage::detailed);
    // Logs a broken rule and passes the same error on. Errors from reading or decoding leave above
    // this block and are not logged here.
    try {
        validate(database);
    } catch (const AurenError&) {
        log().error("The people store is damaged and was not used");
        throw;
    }
    return database;
}

// Turns an AurenError into a value, so a locked read can hand the failure to its body. Exceptions
// of other types still propagate.
SpeakerProfileStore::LoadOutcome SpeakerProfileStore::loadOutcome() const {
    try {
        return load();
    } catch (const AurenError& error) {
        return error;
    }
}

bool SpeakerProfileStore::validModel(const EmbeddingModelID& model) {
    return !blank(model.id) && !blank(model.revision);
}

void SpeakerProfileStore::validate(const SpeakerProfileDatabase& database) {
    const auto refuse = [](std::string message) { throw AurenError::invalidInput(std::move(message)); };

    if (database.schemaVersion != SpeakerProfileDatabase::currentSchemaVersion) {
        refuse("The people store has schema version " + std::to_string(database.schemaVersion) +
               "; this version of Murmel writes version " +
               std::to_string(SpeakerProfileDatabase::currentSchemaVersion) + ".");
    }

    // Thresholds may stand without a model, but a model without thresholds is refused.
    if (database.calibratedThresholds) {
        if (const auto problem = database.calibratedThresholds->problem()) {
            refuse("The people store's calibrated thresholds are damaged: " + *problem + ".");
        }
        if (database.calibratedModel && !validModel(*database.calibratedModel)) {
            refuse("The people store's calibration is damaged.");
        }
    } else if (database.calibratedModel) {
        refuse("The people store's calibration is damaged.");
    }

    std::set<std::string> personIDs;
    std::set<std::string> sampleIDs;
    // Shared by all people: the first sample of a model fixes the vector length for that model. If
    // it has 256 values, a later sample of the same model with 192 is refused, whoever it belongs
    // to.
    std::map<EmbeddingModelID, std::size_t> vectorLengths;
    int selfCount = 0;
    for (const auto& person : database.profiles) {
        if (!SessionArchiveRules::validToken(person.id) || !personIDs.insert(person.id).second) {
            refuse("The people store has an invalid or repeated person ID.");
        }
        if (blank(person.displayName)) refuse("Every person needs a name.");
        if (person.isSelf) ++selfCount;

        // Created anew for each person, so two people may have samples from the same meeting,
        // while sample IDs must be unique across the whole store.
        std::set<std::string> sessionIDs;
        for (const auto& sample : person.samples) {
            if (!SessionArchiveRules::validToken(sample.id) || !sampleIDs.insert(sample.id).second) {
                refuse("The people store has an invalid or repeated voice sample ID.");
            }
            if (!SessionArchiveRules::validToken(sample.sessionID) || !sessionIDs.insert(sample.sessionID).second) {
                refuse("A person can have only one voice sample per meeting.");
            }
            // Checked inside the sample loop, so a person without samples needs no model.
            if (!person.embeddingModel || !validModel(*person.embeddingModel)) {
                refuse("A person with voice samples needs their embedding model.");
            }
            if (isSampleDamaged(sample)) refuse("A voice sample is damaged.");
            const auto [entry, added] = vectorLengths.emplace(*person.embeddingModel, sample.embedding.count());
            if (!added && entry->second != sample.embedding.count()) {
                refuse("Voice samples of one speaker model have different sizes.");
            }
        }
    }
    if (selfCount > 1) refuse("Only one person can be marked as you.");
}

UniqueFD SpeakerProfileStore::openDirectory() const {
    const std::string name = AtomicFile::displayName(directory_);
    auto opened = AtomicFile::openFolder(directory_, true, env_);
    if (!opened || !opened->valid()) throw AurenError::io("Cannot create the people folder " + name + ".");
    UniqueFD folder = std::move(*opened);
    // Applied to the open descriptor, so the mode is set on the very folder that was opened,
    // including one that already existed with wider rights.
    if (::fchmod(folder.get(), 0700) != 0) {
        throw AurenError::io("Cannot make the people folder private: " + systemReason(errno) + ".");
    }
    SessionSpeakerStore::excludeFromBackup(folder.get(), name);
    return folder;
}

void SpeakerProfileStore::runLocked(const std::function<void()>& body) const {
    std::optional<UniqueFD> lock;
    {
        // The folder descriptor is needed only to take the lock, and closes at the end of this
        // block, before the body runs.
        const UniqueFD folder = openDirectory();
        lock = SessionLockFile::acquire(lockName, folder.get(), lockTimeout, env_,
                                        SessionLockFile::LockedFolder::people);
    }
    if (!lock) throw AurenError::unavailable("People are being saved by another Murmel window or command; try again.");
    // The lock is released on both paths. A failing body has it released first, and then its own
    // exception goes on to the caller.
    try {
        body();
    } catch (...) {
        SessionLockFile::unlockAndClose(std::move(*lock), env_);
        throw;
    }
    SessionLockFile::unlockAndClose(std::move(*lock), env_);
}

void SpeakerProfileStore::updateLocked(const std::function<void(SpeakerProfileDatabase&)>& body) const {
    runLocked([&] {
        const SpeakerProfileDatabase before = load();
        SpeakerProfileDatabase changed = before;
        body(changed);
        // Both follow-up steps compare with the loaded state and may alter the copy themselves.
        // They must run before the equality test so that their changes are saved too.
        changed.clearProvisionalOfChangedProfiles(before);
        const Date now = env_.get().wallNow();
        if (changed.resetCalibrationIfSamplesChanged(before, now)) {
            log().notice("The voice samples changed, so the recognition calibration was reset");
        }
        if (changed == before) return;
        // Checked before writing, so a body that breaks a rule gets an exception and the file on
        // disk stays as it was.
        validate(changed);
        AtomicFile::writeJSON(changed, databaseURL(), 0600, env_);
        log().info("Saved the people store: %{public}ld people, %{public}ld voice samples",
                   {std::to_string(changed.profiles.size()), std::to_string(changed.sampleCount())});
    });
}

std::int64_t SpeakerProfileStore::purgeTemporaryFiles() const {
    return withLock([&]() -> std::int64_t {
        // The folder is opened again because runLocked has already closed its own descriptor. With
        // the lock held, no update of the database can be halfway through its write.
        const UniqueFD folder = openDirectory();
        return AtomicFile::removeTemporaryFiles(folder.get(), directory_, isTemporaryName, "the people folder", env_);
    });
}

}  // namespace auren
