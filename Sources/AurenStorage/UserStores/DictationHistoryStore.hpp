#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenCore/Dictation/HistoryRetention.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The dictation history on disk: "dictations.jsonl" (one JSON line per
// dictation, in the order they were added) and the "audio" folder with the
// kept recordings ("<UUID>.m4a"), both in the history folder. This is the one
// piece of code that reads and changes that folder.
//
// Every change is one whole cycle (one append, or a read, change and rewrite)
// under an exclusive lock on "dictations.lock", so the app and any number of
// tool runs can change the history at once without losing each other's
// changes; reading takes no lock. Lines written by a newer version of the
// program (a schemaVersion above 1) are written back byte for byte, in their
// place, by every rewrite. Unreadable lines are skipped, counted, and left out
// of the next rewrite.
//
// The store keeps no state between calls: it may be copied and used from any
// thread. Errors are AurenError; those of the file layer pass through.
struct DictationHistoryStore {
    // A finished recording handed over by the audio writer.
    struct FinishedAudio {
        std::filesystem::path partial;  // the recorded file
        double seconds = 0;             // its length

        bool operator==(const FinishedAudio&) const = default;
    };

    // A line written by a newer version: its bytes without the newline and,
    // when they could be read, its date and id.
    struct NewerLine {
        std::string bytes;
        std::optional<Date> date;
        std::optional<UUID> id;

        bool operator==(const NewerLine&) const = default;
    };

    // One readable line.
    using Entry = std::variant<DictationRecord, NewerLine>;

    // What a read found.
    struct Contents {
        std::vector<DictationRecord> records;  // the readable records, in file order
        std::int64_t skippedLines = 0;         // unreadable lines
        std::int64_t newerLines = 0;           // lines of a newer schema
        std::vector<Entry> entries;            // every readable line, in file order

        Contents() = default;
        // Each record becomes a record entry.
        Contents(std::vector<DictationRecord> records, std::int64_t skippedLines, std::int64_t newerLines);
        // Derives the records and the count of newer lines from the entries.
        Contents(std::vector<Entry> entries, std::int64_t skippedLines);

        bool operator==(const Contents&) const = default;
    };

    // One file of the audio folder.
    struct AudioFile {
        enum class Kind { finished, partial, removing };

        std::filesystem::path url;
        UUID id;
        Kind kind = Kind::finished;
        std::int64_t bytes = 0;
        Date modified{};

        bool operator==(const AudioFile&) const = default;
    };

    static constexpr std::int64_t defaultMaxLineBytes = 8 * 1024 * 1024;
    static constexpr std::int64_t defaultReadChunkBytes = 256 * 1024;
    // The age (seconds) after which an unfinished recording is stale.
    static constexpr double partialAudioLifetime = 3600;

    std::filesystem::path directory;
    // The longest line read, in bytes without its newline.
    std::int64_t maxLineBytes = defaultMaxLineBytes;
    // How many bytes one read of the file asks for.
    std::int64_t readChunkBytes = defaultReadChunkBytes;
    // The file steps, lock step and wall clock of every read and change.
    std::reference_wrapper<const SystemEnv> env;

    // The history kept in `directory` (callers pass AurenPaths::dictationHistory()),
    // read and changed through `env`.
    explicit DictationHistoryStore(std::filesystem::path directory, const SystemEnv& env);

    std::filesystem::path fileURL() const;
    std::filesystem::path lockURL() const;
    std::filesystem::path audioDirectory() const;
    // "<UUID>.m4a" in the audio folder.
    std::filesystem::path audioURL(const UUID& id) const;
    // "<UUID>.partial.m4a" in the audio folder: where a dictation is recorded.
    std::filesystem::path partialAudioURL(const UUID& id) const;

    // ---- Without the lock ----

    // Reads the history; no file means empty contents. Never writes.
    Contents load() const;
    // The recognised files of the audio folder, in listing order; empty when
    // it cannot be listed.
    std::vector<AudioFile> audioFiles() const;
    // The audio files of one dictation (finished, partial and being removed),
    // found without listing the folder; empty when there is none.
    std::vector<AudioFile> audioFiles(const UUID& id) const;
    // The bytes of every listed audio file, of all three kinds.
    std::int64_t audioBytes() const;
    // Removes one audio file; a missing file is no error.
    static void removeAudioFile(const std::filesystem::path& url, const SystemEnv& env);
    // Makes the audio folder (mode 0700) and any missing folder above it.
    void prepareAudioFolder() const;

    // ---- Under the lock, each a whole cycle ----

    // Appends one dictation and links its recording when the recording is
    // this dictation's partial file with a positive length (any other
    // recording is removed); returns the record as stored.
    DictationRecord append(const DictationRecord& record, const std::optional<FinishedAudio>& audio) const;
    void append(const DictationRecord& record) const;
    // Replaces the stored record with the same id, keeping its audio link;
    // false (nothing written) when there is none.
    bool update(const DictationRecord& record) const;
    // Removes the record with that id and its audio; false when no record
    // had the id (its audio file is removed all the same).
    bool remove(const UUID& id) const;
    // Empties the history and removes all audio; returns how many dictations
    // were kept before (0 when the history could not be read).
    std::int64_t clear(Date now) const;
    // Removes all audio and every link to it; returns how many records had audio.
    std::int64_t removeAllAudio(Date now) const;
    // Removes dictations made before `before`, their audio, audio that
    // nothing keeps and partial recordings last changed before
    // `partialsBefore` (an hour before now when absent) and the temporary
    // files of rewrites that were killed; returns how many lines were removed.
    std::int64_t sweep(Date before, std::optional<Date> partialsBefore) const;
    // sweep() with the cut-off of a retention setting.
    std::int64_t sweep(HistoryRetention retention, Date now) const;
    // Settles the audio removals a killed change left between setting the
    // files aside and rewriting the history: the audio of a dictation still
    // listed comes back, the rest goes. Returns how many came back. Nothing
    // to do (and nothing made) without an audio folder.
    std::int64_t settleInterruptedRemovals() const;

private:
    template <class Body>
    auto withLock(Body&& body) const -> decltype(body());

    void rewrite(const std::vector<Entry>& entries) const;
    std::vector<std::filesystem::path> stageRemoval(const std::vector<std::filesystem::path>& urls) const;
    void rollBack(const std::vector<std::filesystem::path>& staged) const;
    // Brings back the set-aside audio of the ids kept (unless a finished file
    // has its place) and removes the rest; returns how many came back.
    std::int64_t settleRemovals(const std::vector<AudioFile>& files, const std::set<std::string>& keeping) const;
    void commit(const std::vector<std::filesystem::path>& staged) const;
    void replaceRemovingAudio(const std::set<std::string>& keeping, Date partialsBefore,
                              const std::function<void()>& body) const;
    // The ids (upper-case text) whose audio the entries keep.
    static std::set<std::string> audioKept(const std::vector<Entry>& entries);
};

}  // namespace auren
