/*
 * Tracks launched recorders twice: `unexited_` holds the launches of this object, and the list
 * behind `load` and `save` holds pids with start times for a later run of the app. `launched` adds
 * to them, `exited` removes from both and deletes the vocabulary file, and `prune` checks the list
 * against the running processes. Vocabulary files are found again through `vocabularyFiles_`,
 * which is not saved, so those of an earlier run are left to the stale sweep.
 */
#include "AurenMeeting/Workspace/Controller/RecorderLaunches.hpp"

#include <chrono>
#include <exception>
#include <limits>
#include <string_view>
#include <utility>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingVocabulary.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"

namespace auren {

namespace {

constexpr std::string_view launchesVocabularyPrefix = "auren-vocabulary-";
constexpr std::string_view launchesVocabularySuffix = ".json";
// How long a vocabulary file may lie in the hand-over folder before the next
// start-up removes it.
constexpr std::chrono::seconds launchesVocabularyLifetime{3600};

}  // namespace

RecorderLaunches::RecorderLaunches(Setup setup)
    : vocabularyDirectory_(std::move(setup.vocabularyDirectory)),
      env_(setup.env),
      load_(std::move(setup.load)),
      save_(std::move(setup.save)) {}

LaunchedRecorders RecorderLaunches::load() const { return load_ ? load_() : inMemory_; }

void RecorderLaunches::save(LaunchedRecorders recorders) {
    if (save_) {
        save_(recorders);
    } else {
        inMemory_ = std::move(recorders);
    }
}

// While an unexited recorder is known, the short circuit skips pruning, and the list is neither
// read nor saved.
bool RecorderLaunches::mayStillRun() { return !unexited_.empty() || prune(); }

bool RecorderLaunches::prune() {
    const LaunchedRecorders launched = load();
    LaunchedRecorders kept;
    for (const auto& [sessionID, entry] : launched) {
        // A session in `unexited_` is kept whatever its entry holds, until `exited` is called.
        bool running = unexited_.contains(sessionID);
        // The size test guards the indexes, and the range test must come before the cast to 32
        // bits: a stored 4294967297 would otherwise be narrowed to pid 1.
        if (!running && entry.size() == 2 && entry[0] > 0 && entry[0] <= std::numeric_limits<std::int32_t>::max() &&
            entry[1] >= 0) {
            // A pid now used by another process gives another start time.
            const auto started = ProcessSpawner::startTime(static_cast<std::int32_t>(entry[0]));
            running = started && *started == static_cast<std::uint64_t>(entry[1]);
        }
        if (running) kept.emplace(sessionID, entry);
    }
    const bool any = !kept.empty();
    // Entries are dropped but not altered, so equal sizes mean equal lists and the save can be
    // skipped.
    if (kept.size() != launched.size()) save(std::move(kept));
    return any;
}

void RecorderLaunches::removeStaleVocabularyFiles(Date now) {
    try {
        const std::filesystem::path folder =
            vocabularyDirectory_ ? *vocabularyDirectory_ : PrivateTemporaryFolder::ensure(processEnvironment(), env_);
        // Prefix and suffix are those writeVocabularyFile builds its names from. With `now` at
        // 10:00, the cutoff passed is 09:00.
        ProcessSpawner::removeStaleFiles(folder, std::string(launchesVocabularyPrefix),
                                         std::string(launchesVocabularySuffix), now - launchesVocabularyLifetime,
                                         env_);
    } catch (const std::exception&) {
        // A folder that cannot be listed keeps its files until a later start-up.
    }
}

std::optional<std::filesystem::path> RecorderLaunches::writeVocabularyFile(const std::string& sessionID,
                                                                          const std::vector<std::string>& strings) {
    const auto cleaned = MeetingVocabulary::cleaned(strings);
    if (cleaned.empty()) return std::nullopt;
    const std::string bytes = AurenJSON::encode(MeetingVocabulary{1, cleaned}, true);
    const std::filesystem::path folder =
        vocabularyDirectory_ ? *vocabularyDirectory_ : PrivateTemporaryFolder::ensure(processEnvironment(), env_);
    const auto file =
        folder / (std::string(launchesVocabularyPrefix) + sessionID + std::string(launchesVocabularySuffix));
    // Created exclusively: a file of that name, or a link, is never replaced.
    AtomicFile::create(bytes, file, 0600, env_);
    // Noted only after the creation succeeded: when `create` throws because the name is taken, the
    // file already there does not become this session's to remove.
    vocabularyFiles_[sessionID] = file;
    return file;
}

void RecorderLaunches::removeVocabularyFile(const std::string& sessionID) {
    const auto found = vocabularyFiles_.find(sessionID);
    if (found == vocabularyFiles_.end()) return;
    // Copied first, because the erase destroys the entry that `found` points to.
    const std::filesystem::path file = found->second;
    vocabularyFiles_.erase(found);
    AtomicFile::removeRegularFile(file, nullptr, env_);
}

void RecorderLaunches::launched(const std::string& sessionID, std::optional<std::int32_t> pid) {
    // Comes before the pid test, so a recorder without a usable pid still counts in `mayStillRun`
    // until its end is told. It is then missing only from the remembered list.
    unexited_.insert(sessionID);
    if (!pid || *pid <= 0) return;
    if (const auto started = ProcessSpawner::startTime(*pid)) {
        LaunchedRecorders recorders = load();
        recorders[sessionID] = {*pid, static_cast<std::int64_t>(*started)};
        save(std::move(recorders));
    }
}

void RecorderLaunches::exited(const std::string& sessionID) {
    unexited_.erase(sessionID);
    LaunchedRecorders recorders = load();
    if (recorders.erase(sessionID) > 0) save(std::move(recorders));
    removeVocabularyFile(sessionID);
}

}  // namespace auren
