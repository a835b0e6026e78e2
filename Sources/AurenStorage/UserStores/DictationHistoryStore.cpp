/*
 * Keeps dictations as one JSON line each in a history file, with their recordings in an audio
 * folder beside it. Changes run under a file lock: read all lines into entries, alter them, then
 * write the whole file again; only adding a dictation appends instead. Audio to be removed is
 * first renamed aside, deleted once the new lines are written, and renamed back if that write
 * fails. A clean-up compares the audio names with the ids the lines still need, and so finishes or
 * undoes a removal that was interrupted. Lines of a newer schema are carried through rewrites byte
 * for byte.
 */
#include "AurenStorage/UserStores/DictationHistoryStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Base/Overloaded.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/FileLock.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

using nlohmann::json;

namespace fs = std::filesystem;

namespace {

constexpr std::string_view partialSuffix = ".partial.m4a";
constexpr std::string_view removingSuffix = ".m4a.removing";
constexpr std::string_view finishedSuffix = ".m4a";
// Appended to a finished file's name while its removal is pending. It must stay the tail of
// removingSuffix: "<id>.m4a" plus this gives the "<id>.m4a.removing" that audioName recognises
// after an interruption.
constexpr std::string_view removingExtension = ".removing";

AurenError audioDeleteError(int errorNumber) {
    return AurenError::io("Cannot delete a dictation's audio: " + systemReason(errorNumber) + ".");
}

// A partial file changed before this moment counts as abandoned; a younger one may belong to a
// recording still being made.
Date partialCutoff(Date now) {
    return now - std::chrono::seconds(static_cast<std::int64_t>(DictationHistoryStore::partialAudioLifetime));
}

// ---- Reading one line -------------------------------------------------------

// The entry of one non-blank line; absent when the line cannot be read.
std::optional<DictationHistoryStore::Entry> readLine(const std::string& bytes) {
    // A parse failure becomes an absent entry, so one damaged line is counted as skipped and the
    // rest of the history still loads.
    const auto document = AurenJSON::orNothing([&] { return AurenJSON::parse(bytes); });
    if (!document) return std::nullopt;
    const JSONReader reader(*document);
    if (document->is_object()) {
        // The version of the line: its "schemaVersion" when it is an integer.
        const auto version = AurenJSON::orNothing([&] { return reader.required<std::int64_t>("schemaVersion"); });
        // Only a version above the current one is set aside unread. A line with the current or an
        // older version, or with no integer version, goes on to the ordinary decoding below.
        if (version && *version > DictationRecord::currentSchemaVersion) {
            // The original bytes are kept so that a rewrite can put the line back unchanged. Date
            // and id are read separately and either may be absent: the date lets sweep expire the
            // line, the id lets audioKept hold its audio. The value_or flattens an optional inside
            // an optional.
            return DictationHistoryStore::NewerLine{
                bytes, AurenJSON::orNothing([&] { return reader.required<Date>("date"); }),
                AurenJSON::orNothing([&] { return UUID::parse(reader.required<std::string>("id")); })
                    .value_or(std::nullopt)};
        }
    }
    const auto record = AurenJSON::orNothing([&] { return reader.decode<DictationRecord>(); });
    if (!record) return std::nullopt;
    return *record;
}

// Splits the file into lines while it is read; at most one line of at most
// `maxLineBytes` bytes is buffered.
class LineReader {
public:
    // A negative limit becomes 0, so that each non-empty line is then overlong.
    explicit LineReader(std::int64_t maxLineBytes) : maxLineBytes_(std::max<std::int64_t>(maxLineBytes, 0)) {}

    // Adds a piece of the current line, or gives the line up once it would pass the limit. With a
    // limit of 10 and 7 bytes buffered, 3 more are accepted and 4 more make the line overlong. Its
    // later pieces are then ignored until endLine resets the flag.
    void take(const char* bytes, std::size_t count) {
        if (overlong_) return;
        if (static_cast<std::int64_t>(buffer_.size() + count) > maxLineBytes_) {
            overlong_ = true;
            // Clearing alone may keep the capacity; shrink_to_fit asks for the memory back as
            // well.
            buffer_.clear();
            buffer_.shrink_to_fit();
            return;
        }
        buffer_.append(bytes, count);
        assert(static_cast<std::int64_t>(buffer_.size()) <= maxLineBytes_ && "at most one line of at most the limit");
    }

    // Closes the current line and makes the reader ready for the next. An overlong or unreadable
    // line adds one to skipped_, while an empty line adds neither an entry nor a count.
    void endLine() {
        if (overlong_) {
            ++skipped_;
        } else if (!buffer_.empty()) {
            if (auto entry = readLine(buffer_)) {
                entries_.push_back(std::move(*entry));
            } else {
                ++skipped_;
            }
        }
        buffer_.clear();
        overlong_ = false;
    }

    // Accepts pieces cut at any byte, because an unfinished line waits in buffer_ for the next
    // call. Fed "ab\ncd" and then "e\n", it yields the lines "ab" and "cde". The newline itself is
    // never buffered and does not count towards the limit.
    void feed(const char* bytes, std::size_t count) {
        const char* end = bytes + count;
        while (bytes < end) {
            const auto* newline = static_cast<const char*>(std::memchr(bytes, '\n', static_cast<std::size_t>(end - bytes)));
            if (!newline) {
                take(bytes, static_cast<std::size_t>(end - bytes));
                return;
            }
            take(bytes, static_cast<std::size_t>(newline - bytes));
            endLine();
            bytes = newline + 1;
        }
    }

    // Moves the entries out, so it can be called only on a reader that is being given up.
    DictationHistoryStore::Contents contents() && {
        return DictationHistoryStore::Contents(std::move(entries_), skipped_);
    }

private:
    std::int64_t maxLineBytes_;
    std::string buffer_;
    bool overlong_ = false;
    std::int64_t skipped_ = 0;
    std::vector<DictationHistoryStore::Entry> entries_;
};

// Absent only for a newer line whose date could not be read; sweep keeps such a line.
std::optional<Date> entryDate(const DictationHistoryStore::Entry& entry) {
    return std::visit(Overloaded{[](const DictationRecord& record) { return std::optional<Date>(record.date); },
                                 [](const DictationHistoryStore::NewerLine& line) { return line.date; }},
                      entry);
}

const DictationRecord* recordOf(const DictationHistoryStore::Entry& entry) {
    return std::get_if<DictationRecord>(&entry);
}

// ---- Audio files -------------------------------------------------------------

// The kind and the id text of an audio file name; absent for any other name.
std::optional<std::pair<DictationHistoryStore::AudioFile::Kind, UUID>> audioName(std::string_view name) {
    using Kind = DictationHistoryStore::AudioFile::Kind;
    std::optional<Kind> kind;
    std::string_view rest;
    // The order matters, because "<id>.partial.m4a" also ends in ".m4a". Tested first, the
    // finished suffix would leave "<id>.partial" as the id text, which is no UUID, and the partial
    // file would go unrecognised.
    for (const auto& [suffix, candidate] : {std::pair{partialSuffix, Kind::partial},
                                            std::pair{removingSuffix, Kind::removing},
                                            std::pair{finishedSuffix, Kind::finished}}) {
        if (name.ends_with(suffix)) {
            kind = candidate;
            rest = name.substr(0, name.size() - suffix.size());
            break;
        }
    }
    if (!kind) return std::nullopt;
    // The text must also match the id's own spelling exactly. File names are built from
    // uuidString(), so a name that parses but is written differently, for instance in the other
    // letter case, is not treated as one of the history's.
    const auto id = UUID::parse(rest);
    if (!id || id->uuidString() != rest) return std::nullopt;
    return std::pair{*kind, *id};
}

bool isRegularEntry(int dirfd, const std::string& name) {
    struct stat status {};
    // The entry itself is examined, not what it points to, so a symbolic link to a regular file
    // does not pass.
    return ::fstatat(dirfd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

// Renames inside the folder of `from`; false (errno set) when it failed.
bool renameInFolder(const fs::path& from, const fs::path& to, const SystemEnv& env) {
    std::optional<AtomicFile::OpenParent> parent;
    // Callers look only at the result and errno, so an exception is turned into an error number
    // here. A missing folder is reported as ENOENT, which stageRemoval takes to mean that the file
    // is already gone.
    try {
        parent = AtomicFile::openParentIfPresent(from, env);
    } catch (const std::exception&) {
        errno = EACCES;
        return false;
    }
    if (!parent) {
        errno = ENOENT;
        return false;
    }
    const int error = AtomicFile::renameEntry(parent->fd.get(), parent->name, parent->folder, parent->fd.get(),
                                              to.filename().string(), parent->folder, false, parent->name, env);
    // renameEntry returns its error number, 0 on success; it is passed on through errno for the
    // caller to read at once.
    errno = error;
    return error == 0;
}

// Moves a regular file to `to` in the same folder, replacing a file of that
// name, and returns that folder, still open; nothing when the file is
// missing, not a regular file or cannot be moved.
std::optional<AtomicFile::OpenParent> moveIntoPlace(const fs::path& from, const fs::path& to,
                                                    const SystemEnv& env) {
    try {
        auto folder = AtomicFile::openParentIfPresent(from, env);
        // The checks run left to right, so the rename is tried only on an entry just seen to be a
        // regular file. The open folder is returned so that append can sync that very folder.
        if (!folder || !isRegularEntry(folder->fd.get(), folder->name) ||
            AtomicFile::renameEntry(folder->fd.get(), folder->name, folder->folder, folder->fd.get(),
                                    to.filename().string(), folder->folder, false, folder->name, env) != 0) {
            return std::nullopt;
        }
        return folder;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Unlinks a file, ignoring every failure.
void unlinkQuietly(const fs::path& url, const SystemEnv& env) {
    try {
        DictationHistoryStore::removeAudioFile(url, env);
    } catch (const std::exception&) {
        // Dealt with by the next clean-up.
    }
}

// Undoes the renaming of stageRemoval: "<id>.m4a.removing" becomes "<id>.m4a". A path without the
// extension comes back unchanged.
fs::path withoutRemovingExtension(const fs::path& url) {
    std::string text = url.string();
    if (text.ends_with(removingExtension)) text.resize(text.size() - removingExtension.size());
    return text;
}

}  // namespace

// ---- Contents ------------------------------------------------------------------

DictationHistoryStore::Contents::Contents(std::vector<DictationRecord> records, std::int64_t skippedLines,
                                          std::int64_t newerLines)
    : records(std::move(records)), skippedLines(skippedLines), newerLines(newerLines) {
    // The member must be named through this->, since the parameter of the same name has already
    // been moved from. The entries cover the records alone; newer lines are known here only as a
    // number.
    entries.reserve(this->records.size());
    for (const auto& record : this->records) entries.emplace_back(record);
}

DictationHistoryStore::Contents::Contents(std::vector<Entry> entries, std::int64_t skippedLines)
    : skippedLines(skippedLines), entries(std::move(entries)) {
    // Both views must agree: entries holds every line that was kept in file order, records holds
    // copies of the readable ones, and newerLines counts the others.
    for (const auto& entry : this->entries) {
        if (const auto* record = recordOf(entry)) {
            records.push_back(*record);
        } else {
            ++newerLines;
        }
    }
}

// ---- Locations -----------------------------------------------------------------

DictationHistoryStore::DictationHistoryStore(fs::path directory, const SystemEnv& env)
    : directory(std::move(directory)), env(env) {}

fs::path DictationHistoryStore::fileURL() const { return directory / "dictations.jsonl"; }
// The lock is a file of its own, apart from the history file that rewrites replace.
fs::path DictationHistoryStore::lockURL() const { return directory / "dictations.lock"; }
fs::path DictationHistoryStore::audioDirectory() const { return directory / "audio"; }

// The file name comes from the same function as the one append stores in the record, so the link
// and the file agree.
fs::path DictationHistoryStore::audioURL(const UUID& id) const {
    return audioDirectory() / DictationRecord::Audio::fileName(id);
}

// append links a recording only when it lies at this path for the record's own id.
fs::path DictationHistoryStore::partialAudioURL(const UUID& id) const {
    return audioDirectory() / (id.uuidString() + std::string(partialSuffix));
}

// ---- Reading ---------------------------------------------------------------------

DictationHistoryStore::Contents DictationHistoryStore::load() const {
    // No lock is taken here; a method that goes on to change the file calls this inside withLock.
    // A missing file is an empty history, not an error.
    auto file = AtomicFile::openForReading(fileURL(), env);
    if (!file) return Contents(std::vector<DictationRecord>{}, 0, 0);
    LineReader lines(maxLineBytes);
    // At least one byte, because a read into an empty buffer returns 0 and would look like the end
    // of the file.
    std::vector<char> piece(static_cast<std::size_t>(std::max<std::int64_t>(readChunkBytes, 1)));
    for (;;) {
        const ssize_t count = ::read(file->get(), piece.data(), piece.size());
        if (count < 0) {
            // A signal interrupted the read before any data arrived, so it is simply tried again.
            // Any other error throws, and no partly read history is returned.
            if (errno == EINTR) continue;
            throw AurenError::io("Cannot read the history: " + systemReason(errno));
        }
        if (count == 0) break;
        lines.feed(piece.data(), static_cast<std::size_t>(count));
    }
    lines.endLine();  // a last line without a newline is read like any other
    return std::move(lines).contents();
}

// ---- The lock ----------------------------------------------------------------------

template <class Body>
auto DictationHistoryStore::withLock(Body&& body) const -> decltype(body()) {
    // The lock is held until body has returned or thrown. The helpers rewrite, stageRemoval,
    // rollBack, commit, settleRemovals and replaceRemovingAudio do not take it themselves and rely
    // on their caller holding it.
    const auto lock = FileLock::lockInPrivateFolder(directory, lockURL().filename().string(), "history", env);
    return body();
}

// ---- Changes -------------------------------------------------------------------------

DictationRecord DictationHistoryStore::append(const DictationRecord& record,
                                              const std::optional<FinishedAudio>& audio) const {
    return withLock([&] {
        DictationRecord stored = record;
        // A link the caller passed in is dropped; only audio moved into place below gives the
        // stored line one.
        stored.audio.reset();
        std::optional<fs::path> linked;
        std::optional<AtomicFile::OpenParent> audioFolder;
        if (audio) {
            const fs::path target = audioURL(record.id);
            const bool isOwnPartial =
                AtomicFile::canonicalPath(audio->partial) == AtomicFile::canonicalPath(partialAudioURL(record.id));
            // The comparison is also false for NaN, so a recording of 0 or NaN seconds is not
            // linked. An infinite length passes but is stored as 0 below, and 12.5 is stored as
            // 12.5.
            if (isOwnPartial && audio->seconds > 0) audioFolder = moveIntoPlace(audio->partial, target, env);
            if (audioFolder) {
                stored.audio = DictationRecord::Audio(DictationRecord::Audio::fileName(record.id),
                                                      std::isfinite(audio->seconds) ? audio->seconds : 0);
                linked = target;
            }
            // The dictation is still stored, without audio, when its recording could not be
            // linked.
            if (!linked) unlinkQuietly(audio->partial, env);
        }
        try {
            // A line links audio only once the audio's new name is durable.
            if (linked) AtomicFile::syncFolder(audioFolder->fd.get(), linked->parent_path(), env);
            AtomicFile::append(AurenJSON::line(stored), fileURL(), 0600, true, env);
        } catch (...) {
            // No line was reported as written for this audio, so the moved file is removed again
            // before the error goes on to the caller.
            if (linked) unlinkQuietly(*linked, env);
            throw;
        }
        return stored;
    });
}

void DictationHistoryStore::append(const DictationRecord& record) const { (void)append(record, std::nullopt); }

bool DictationHistoryStore::update(const DictationRecord& record) const {
    return withLock([&] {
        auto entries = load().entries;
        bool found = false;
        // The loop does not stop at the first match: each record with this id is replaced, and
        // each keeps its own audio link. Newer lines never match.
        for (auto& entry : entries) {
            if (auto* stored = std::get_if<DictationRecord>(&entry); stored && stored->id == record.id) {
                // A caller never changes or drops an audio link this way.
                auto audio = std::move(stored->audio);
                *stored = record;
                stored->audio = std::move(audio);
                found = true;
            }
        }
        // Nothing matched, so the file is left as it is.
        if (!found) return false;
        rewrite(entries);
        return true;
    });
}

bool DictationHistoryStore::remove(const UUID& id) const {
    return withLock([&] {
        auto entries = load().entries;
        const auto dropped = std::erase_if(entries, [&](const Entry& entry) {
            const auto* record = recordOf(entry);
            return record && record->id == id;
        });
        // The audio is set aside even when no record has this id. A file left without its
        // dictation is thus deleted too, though the result is then false.
        const auto staged = stageRemoval({audioURL(id)});
        if (dropped == 0) {
            commit(staged);
            return false;
        }
        // Until commit the audio still exists under its other name. If the process ends in
        // between, settleRemovals decides by the lines: still linked means renamed back, no longer
        // listed means deleted.
        try {
            rewrite(entries);
        } catch (...) {
            rollBack(staged);
            throw;
        }
        commit(staged);
        return true;
    });
}

std::int64_t DictationHistoryStore::clear(Date now) const {
    // Without the directory there is nothing to clear, and this returns before the lock is taken
    // in it.
    if (!AtomicFile::entryType(directory, env)) return 0;
    return withLock([&] {
        std::int64_t count = 0;
        // Only the count depends on this read, so it stays 0 when the history cannot be read.
        // Skipped lines are not part of it.
        try {
            const auto contents = load();
            count = static_cast<std::int64_t>(contents.records.size()) + contents.newerLines;
        } catch (const std::exception&) {
            // The clearing goes on: it replaces what could not be read.
        }
        // Nothing is in the keeping set, so all finished audio goes along with the lines. Partial
        // files go only when they are older than the cutoff, which spares a recording in progress.
        replaceRemovingAudio({}, partialCutoff(now), [&] { rewrite({}); });
        return count;
    });
}

std::int64_t DictationHistoryStore::removeAllAudio(Date now) const {
    if (!AtomicFile::entryType(directory, env)) return 0;
    return withLock([&] {
        // Unlike in clear, a failed read ends the call here, before any audio has been touched.
        auto entries = load().entries;
        std::int64_t count = 0;
        for (auto& entry : entries) {
            if (auto* record = std::get_if<DictationRecord>(&entry); record && record->audio) {
                ++count;
                record->audio.reset();
            }
        }
        // With no link to drop the lines stay as they are, but audio files that no record links to
        // are still removed.
        replaceRemovingAudio({}, partialCutoff(now), [&] {
            if (count > 0) rewrite(entries);
        });
        return count;
    });
}

std::int64_t DictationHistoryStore::sweep(Date before, std::optional<Date> partialsBefore) const {
    // When absent, the cutoff is measured from the environment's current time, not from `before`.
    const Date partials = partialsBefore.value_or(partialCutoff(env.get().wallNow()));
    if (!AtomicFile::entryType(fileURL(), env) && !AtomicFile::entryType(audioDirectory(), env)) return 0;
    return withLock([&] {
        // Every rewrite holds this lock: a temporary file now is a killed write's.
        AtomicFile::removeTemporaryFiles(directory, env);
        const auto contents = load();
        std::vector<Entry> kept;
        for (const auto& entry : contents.entries) {
            const auto date = entryDate(entry);
            // An entry dated exactly `before` stays, and so does one without a readable date,
            // since its age cannot be judged.
            if (!date || !(*date < before)) kept.push_back(entry);
        }
        const auto removed = static_cast<std::int64_t>(contents.entries.size() - kept.size());
        replaceRemovingAudio(audioKept(kept), partials, [&] {
            // Unreadable lines are reason enough to rewrite, which drops them, but they are not in
            // the result. With 10 entries of which 3 are too old, and 2 unreadable lines, the file
            // ends with 7 lines and 3 is returned.
            if (removed > 0 || contents.skippedLines > 0) rewrite(kept);
        });
        return removed;
    });
}

std::int64_t DictationHistoryStore::settleInterruptedRemovals() const {
    if (!AtomicFile::entryType(audioDirectory(), env)) return 0;
    return withLock([&] {
        const auto files = audioFiles();
        const bool interrupted = std::any_of(files.begin(), files.end(), [](const AudioFile& file) {
            return file.kind == AudioFile::Kind::removing;
        });
        // The history is read only when a removal really was interrupted; otherwise listing the
        // folder is all the work done.
        if (!interrupted) return std::int64_t{0};
        return settleRemovals(files, audioKept(load().entries));
    });
}

std::int64_t DictationHistoryStore::settleRemovals(const std::vector<AudioFile>& files,
                                                   const std::set<std::string>& keeping) const {
    // Ids that already have audio under the final name. Renaming a set-aside file back over one of
    // these would replace it.
    std::set<std::string> finished;
    for (const auto& file : files) {
        if (file.kind == AudioFile::Kind::finished) finished.insert(file.id.uuidString());
    }
    std::int64_t restored = 0;
    for (const auto& file : files) {
        if (file.kind != AudioFile::Kind::removing) continue;
        const std::string id = file.id.uuidString();
        // For a kept id, "<id>.m4a.removing" gets its old name back if no "<id>.m4a" exists. When
        // the id is no longer kept, or the finished file is there, the set-aside file is deleted.
        if (keeping.contains(id) && !finished.contains(id) && renameInFolder(file.url, audioURL(file.id), env)) {
            ++restored;
            continue;
        }
        unlinkQuietly(file.url, env);
    }
    return restored;
}

std::int64_t DictationHistoryStore::sweep(HistoryRetention retention, Date now) const {
    // A retention without a cutoff becomes the earliest possible date. No entry is older than
    // that, so none expires, while unreadable lines, unkept audio and old partial files are still
    // cleaned up.
    return sweep(retention.cutoff(now).value_or(Date::min()), std::nullopt);
}

// ---- Rewriting -------------------------------------------------------------------------

void DictationHistoryStore::rewrite(const std::vector<Entry>& entries) const {
    std::string content;
    for (const auto& entry : entries) {
        std::visit(Overloaded{[&](const DictationRecord& record) { content += AurenJSON::line(record); },
                              [&](const NewerLine& line) {
                                  // LineReader cut the newline off, so it is added again after the
                                  // untouched bytes.
                                  content += line.bytes;
                                  content += '\n';
                              }},
                   entry);
    }
    AtomicFile::write(content, fileURL(), 0600, env);
}

// ---- Audio files -------------------------------------------------------------------------

namespace {

// The audio file of that name in the open audio folder; absent for a name of
// any other form, a missing entry and anything but a regular file.
std::optional<DictationHistoryStore::AudioFile> audioFileNamed(int folder, const fs::path& folderPath,
                                                                const std::string& name) {
    // The name is checked first, so that foreign files in the folder are not even examined.
    const auto parsed = audioName(name);
    if (!parsed) return std::nullopt;
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    // Keeps the nanoseconds of the file's last change; replaceRemovingAudio compares this with the
    // cutoff for partial files.
    const Date modified =
        Date{std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)};
    return DictationHistoryStore::AudioFile{folderPath / name, parsed->second, parsed->first,
                                            static_cast<std::int64_t>(status.st_size), modified};
}

// The audio files among the names `names` gives for the open audio folder at
// `folderPath`; none when the folder is missing or cannot be looked at.
template <class Names>
std::vector<DictationHistoryStore::AudioFile> audioFilesAmong(const fs::path& folderPath, Names&& names,
                                                              const SystemEnv& env) {
    std::vector<DictationHistoryStore::AudioFile> files;
    try {
        const auto folder = AtomicFile::openFolder(folderPath, false, env);
        if (!folder) return files;
        for (const auto& name : names(folder->get())) {
            if (auto file = audioFileNamed(folder->get(), folderPath, name)) files.push_back(std::move(*file));
        }
    } catch (const std::exception&) {
        // Files already gathered are dropped as well. A caller then sees an empty folder, and a
        // clean-up removes no audio rather than working from half a list.
        return {};
    }
    return files;
}

}  // namespace

std::vector<DictationHistoryStore::AudioFile> DictationHistoryStore::audioFiles() const {
    return audioFilesAmong(
        audioDirectory(), [](int folder) { return AtomicFile::entries(folder, "audio"); }, env);
}

std::vector<DictationHistoryStore::AudioFile> DictationHistoryStore::audioFiles(const UUID& id) const {
    return audioFilesAmong(
        audioDirectory(),
        [&](int) {
            const std::string text = id.uuidString();
            std::vector<std::string> names;
            // An id can have only these three names, so three lookups replace a listing of the
            // whole folder. Names without a file are dropped by audioFileNamed.
            for (const auto suffix : {finishedSuffix, partialSuffix, removingSuffix}) {
                names.push_back(text + std::string(suffix));
            }
            return names;
        },
        env);
}

std::int64_t DictationHistoryStore::audioBytes() const {
    std::int64_t total = 0;
    // Partial files and files set aside for removal count too, not just finished audio.
    for (const auto& file : audioFiles()) total += file.bytes;
    return total;
}

void DictationHistoryStore::removeAudioFile(const fs::path& url, const SystemEnv& env) {
    const auto parent = AtomicFile::openParentIfPresent(url, env);
    if (!parent) return;
    // A file that is already gone counts as deleted, like a missing folder above, so calling this
    // twice does no harm.
    if (!AtomicFile::unlinkEntry(parent->fd.get(), parent->name, 0, &parent->folder, env) && errno != ENOENT) {
        throw audioDeleteError(errno);
    }
}

void DictationHistoryStore::prepareAudioFolder() const { AtomicFile::ensurePrivateDirectory(audioDirectory(), env); }

std::vector<fs::path> DictationHistoryStore::stageRemoval(const std::vector<fs::path>& urls) const {
    std::vector<fs::path> staged;
    for (const auto& url : urls) {
        const auto parent = AtomicFile::openParentIfPresent(url, env);
        // Only regular files are ever moved aside: a link or a folder named
        // like an audio file is not the history's.
        if (!parent || !isRegularEntry(parent->fd.get(), parent->name)) continue;
        // The new name is in the same folder, so setting a file aside is a plain rename and its
        // data is not copied.
        const fs::path aside = url.string() + std::string(removingExtension);
        if (!renameInFolder(url, aside, env)) {
            // Saved at once, because the renames in rollBack overwrite errno.
            const int reason = errno;
            // The file vanished after the check above, so there is nothing left to set aside.
            if (reason == ENOENT) continue;
            rollBack(staged);
            throw audioDeleteError(reason);
        }
        staged.push_back(aside);
    }
    return staged;
}

void DictationHistoryStore::rollBack(const std::vector<fs::path>& staged) const {
    // A file that cannot be renamed back keeps its ".removing" name, and a later settleRemovals
    // tries again if a line still needs it.
    for (const auto& aside : staged) (void)renameInFolder(aside, withoutRemovingExtension(aside), env);
}

void DictationHistoryStore::commit(const std::vector<fs::path>& staged) const {
    // The lines no longer need these files. One that cannot be deleted now is found by its name in
    // a later clean-up.
    for (const auto& aside : staged) unlinkQuietly(aside, env);
}

void DictationHistoryStore::replaceRemovingAudio(const std::set<std::string>& keeping, Date partialsBefore,
                                                 const std::function<void()>& body) const {
    // Listed once, before anything moves. A file that settleRemovals renames back is missing from
    // the finished ones here, which does no harm because its id is in `keeping`.
    const auto files = audioFiles();
    // Removals an interruption left between staging and commit.
    settleRemovals(files, keeping);
    std::vector<fs::path> unkept;
    for (const auto& file : files) {
        if (file.kind == AudioFile::Kind::finished && !keeping.contains(file.id.uuidString())) {
            unkept.push_back(file.url);
        }
    }
    // All unkept audio is set aside before body writes the lines. Deleting it first would leave
    // lines linking to missing audio if that write failed.
    const auto staged = stageRemoval(unkept);
    try {
        body();
    } catch (...) {
        rollBack(staged);
        throw;
    }
    commit(staged);
    // Reached only after body succeeded, so a failed write leaves the partial files alone as well.
    for (const auto& file : files) {
        if (file.kind == AudioFile::Kind::partial && file.modified < partialsBefore) unlinkQuietly(file.url, env);
    }
}

std::set<std::string> DictationHistoryStore::audioKept(const std::vector<Entry>& entries) {
    std::set<std::string> ids;
    for (const auto& entry : entries) {
        std::visit(Overloaded{[&](const DictationRecord& record) {
                                  if (record.audio) ids.insert(record.id.uuidString());
                              },
                              [&](const NewerLine& line) {
                                  // Whether a newer line links audio is not known, so its id alone
                                  // is enough to keep the file. A record must have an audio link.
                                  if (line.id) ids.insert(line.id->uuidString());
                              }},
                   entry);
    }
    return ids;
}

}  // namespace auren
