#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Dictation/DictationHistoryChange.hpp"
#include "AurenStorage/UserStores/DictationHistoryStore.hpp"

namespace auren {

// The bytes of the history's audio folder (every kind of audio file, as
// DictationHistoryStore::audioBytes counts them), kept up to date between
// full listings from the files of the dictations each change touched, so that
// a write costs a few stats however many recordings are kept. Files changed
// by other programs show at the next full listing. Not thread-safe.
class HistoryAudioUsage {
public:
    // Lists and measures the whole folder.
    void measure(const DictationHistoryStore& store);
    // Measures the files of one dictation again (a first call measures the whole folder).
    void remeasure(const DictationHistoryStore& store, const UUID& id);
    // Measures what `change`, just carried out by the store, may have changed:
    // one dictation's files for an add or a delete, nothing for an update,
    // the whole folder for the changes that reach every recording.
    void afterChange(const DictationHistoryStore& store, const DictationHistoryChange& change);

    // Absent until the first measurement.
    std::optional<std::int64_t> bytes() const noexcept;

private:
    bool measured_ = false;
    std::int64_t total_ = 0;
    std::unordered_map<UUID, std::int64_t> bytesByID_;
};

}  // namespace auren
