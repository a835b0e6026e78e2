/*
 * Deletes what a reading left on disk, in an order that keeps a failed deletion repeatable.
 * deleteFiles takes the render cache's lock when there is such a cache, then ReadingDeletion::run
 * goes from the output and its earlier asides to join leftovers, the cache folder and last the
 * saved text. The steps share `problems_`: once it holds something, the later steps are skipped
 * and the result asks for another Delete. Paths set aside by an earlier attempt are worked out
 * again from the entry by asideCandidates, so a repeat finds them.
 */
#include "AurenContent/ReadingLibrary/Deletion/ReadingLibraryDelete.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <variant>

#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingLibrary/ReadingOutputOwnership.hpp"
#include "AurenContent/ReadingLibrary/ReadingTemporaries.hpp"
#include "AurenContent/ReadingLocks/ReadingDirectoryLock.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPaths/ReadingOutputReach.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"

namespace auren::ReadingLibrary {

namespace {

// A path without a slash is returned whole, since npos + 1 is 0.
std::string readingDeleteName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string readingDeleteFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The root is special only to avoid a doubled slash: "/" and "a" give "/a", "/b" and "a" give
// "/b/a".
std::string readingDeleteChild(const std::string& folder, const std::string& name) {
    return (folder == "/" ? std::string{} : folder) + "/" + name;
}

// The reading's short key: what names its join files and publication aside.
std::string readingDeleteKey(const std::string& cache) { return ReadingDirectoryLock::key(cache).substr(0, 16); }

// The text as a sentence: a full stop unless it ends with one.
std::string readingDeleteSentence(std::string text) {
    if (!text.empty() && text.back() != '.') text.push_back('.');
    return text;
}

// Made from the entry's id alone, so each Delete of the same reading arrives at the same folder
// name. That is how asideCandidates finds what an earlier one moved, and how blocked sees that the
// place is taken.
std::string readingDeleteToken(const ReadingEntry& entry, bool partial) {
    return std::string(ExclusivePublisher::removalPrefix) + entry.id.uuidString() + (partial ? ".partial" : "");
}

// What deleting the files does under the lock.
class ReadingDeletion {
public:
    ReadingDeletion(const SystemEnv& env, const DeleteRequest& request)
        : env_(env), request_(request), entry_(request.entry) {}

    // Saved text goes last, so that while a file is still in the way the reading keeps it for the
    // next Delete. A cache that is not a render cache directly in the readings root is left alone,
    // and the deletion goes on without it.
    DeleteResult run() {
        const bool renderCache = cache_ && request_.readingsRoot && isRenderCache(*cache_, *request_.readingsRoot);
        if (entry_.output) {
            if (std::optional<DeleteResult> stopped = outputFiles()) return *stopped;
        }
        if (problems_.empty() && entry_.output && renderCache) joinLeftovers();
        if (problems_.empty() && renderCache) renderCacheFolder();
        if (problems_.empty()) savedText();
        if (problems_.empty()) return DeleteResult{std::nullopt, std::nullopt, note_};
        std::string joined;
        // Each problem is closed as a sentence before joining: "A" and "B." become "A. B. Try
        // Delete again."
        for (const std::string& problem : problems_)
            joined += (joined.empty() ? "" : " ") + readingDeleteSentence(problem);
        return DeleteResult{joined + " Try Delete again.", aside_, std::nullopt};
    }

private:
    // For stops where this run has no aside of its own to report: the one recorded in the entry is
    // passed on, so the result does not lose it.
    DeleteResult alone(std::string problem) const {
        return DeleteResult{std::move(problem), entry_.outputAside, std::nullopt};
    }
    DeleteResult notChecked(const std::exception_ptr& error) const {
        return alone(readingDeleteSentence(readingDeleteName(output_) + " could not be checked: " +
                                           errorDescription(error)) +
                     " Try Delete again.");
    }

    // The output's ownership, the earlier asides and the output itself; a
    // result when the deletion stops at once.
    std::optional<DeleteResult> outputFiles() {
        const bool made = entry_.state == ReadingEntry::State::done;
        const OwnershipQuery query{output_, entry_.outputSHA256, cache_, made, request_.isCancelled};
        std::optional<OutputOwnership> owned;
        Evidence evidence;
        // Both questions are asked before anything is moved. An output that cannot be reached ends
        // the deletion here, with the cache and saved text still in place.
        try {
            owned = ownership(query);
            evidence = ownershipEvidence(query);
        } catch (const OutputUnreachable& unreachable) {
            return alone(unreachable.file + " is unavailable: " + unreachable.reason + ". Connect it, then Delete again.");
        } catch (...) {
            return notChecked(std::current_exception());
        }

        // Earlier asides go before the output, because the output would be moved into a folder of
        // the same name and blocked refuses while that folder exists.
        for (const std::string& candidate : asideCandidates(entry_)) {
            const RemovalReport report = removeAside(
                env_, AsideRemoval{candidate, evidence, request_.trash, output_, request_.isCancelled});
            if (report.problem) {
                problems_.push_back(*report.problem);
                // When the report names no place, the candidate itself is given, so the result
                // still says where the file was looked for.
                aside_ = report.aside ? report.aside : candidate;
                return std::nullopt;
            }
        }

        // Nothing here was recognised as the reading's. An absent file needs no step. A finished
        // reading whose file differs gets only a note, and the rest is still deleted. An
        // unfinished one with checksums or publishing evidence becomes a problem, which stops the
        // later steps. Without such evidence the file is left unmentioned.
        if (!owned) {
            bool present = false;
            try {
                present = ReadingOutput::exists(output_);
            } catch (...) {
                return notChecked(std::current_exception());
            }
            if (present && made) {
                note_ = readingDeleteName(output_) + " changed since it was made, so it was left in place at " +
                        ReadingOutput::homeAbbreviated(readingDeleteFolder(output_)) + ".";
            } else if (present && (!evidence.checksums.empty() || evidence.publishing)) {
                problems_.push_back("A file is at " + output_ +
                                    ", where this reading was being saved when it stopped, and it cannot be told "
                                    "whether it is this reading's. Remove it in the file manager if it is, then "
                                    "Delete again.");
            }
            return std::nullopt;
        }
        if (const auto* partial = std::get_if<OutputOwnership::Partial>(&owned->kind)) {
            if (std::optional<std::string> text = blocked(true)) {
                problems_.push_back(*text);
                return std::nullopt;
            }
            const TrashStep& trash = request_.trash;
            const std::string original = output_;
            // The callback gives the trash step the output's own path as second argument, since by
            // then the file may have another one. It refers to locals of this block, so it is good
            // only during this call.
            keep(removePartial(env_, PartialRemoval{output_, partial->identity, readingDeleteToken(entry_, true),
                                                    [&trash, &original](const std::filesystem::path& file) {
                                                        trash(file.string(), original);
                                                    }}));
            return std::nullopt;
        }
        if (std::optional<std::string> text = blocked(false)) {
            problems_.push_back(*text);
            return std::nullopt;
        }
        // The checksums go along so that the file is matched against the evidence again in this
        // step, not only by the ownership query above.
        keep(trashVerified(env_, VerifiedTrashing{output_, evidence.checksums, readingDeleteToken(entry_, false),
                                                  request_.trash, request_.isCancelled}));
        return std::nullopt;
    }

    // `aside_` is overwritten even with none, so it describes the latest removal.
    void keep(const RemovalReport& report) {
        if (report.problem) problems_.push_back(*report.problem);
        aside_ = report.aside;
    }

    // Why the output cannot be moved into its removal folder: one an
    // earlier Delete left is in the way.
    std::optional<std::string> blocked(bool partial) const {
        const std::string folder =
            readingDeleteChild(readingDeleteFolder(output_), readingDeleteToken(entry_, partial));
        // A folder that cannot be checked counts as being in the way: the exception falls through
        // to the refusal.
        try {
            if (!ReadingOutput::exists(folder)) return std::nullopt;
        } catch (const std::exception&) {
        }
        return readingDeleteName(output_) + " was not moved: " + folder +
               ", left by an earlier Delete, is in the way. Remove it in the file manager, then Delete again.";
    }

    void joinLeftovers() {
        const std::string folder = readingDeleteFolder(output_);
        // An unreachable folder matters only when a join may have left files there; otherwise the
        // method returns without a problem and the deletion goes on.
        if (const std::optional<std::string> reason = ReadingOutput::unreachableReason(output_)) {
            if (mayHaveJoined(*cache_))
                problems_.push_back(readingDeleteName(folder) + " is unavailable: " + *reason +
                                    ", and what its render left there cannot be removed. Connect it, then Delete "
                                    "again.");
            return;
        }
        if (std::optional<std::string> text =
                ReadingTemporaries::sweepJoins(env_, folder, readingDeleteKey(*cache_), UUID::random()))
            problems_.push_back(*text);
    }

    void renderCacheFolder() {
        const std::string& cache = *cache_;
        try {
            // Asked before exists, so that a folder on a missing volume is reported and not
            // counted as already gone. The exception is caught below and becomes a problem like
            // any other.
            if (const std::optional<std::string> reason = ReadingOutput::unreachableReason(cache))
                throw AurenError::unavailable("its folder is unavailable: " + *reason + ".");
            if (!ReadingOutput::exists(cache)) return;
            AtomicFile::removeTree({readingDeleteName(cache)}, RawFilePath::system(readingDeleteFolder(cache)), env_);
        } catch (...) {
            problems_.push_back("Its rendered parts in " + *entry_.cache +
                                " could not be removed: " + errorDescription(std::current_exception()));
        }
    }

    void savedText() {
        try {
            request_.store.removeDocument(entry_.id);
        } catch (...) {
            problems_.push_back("Its saved text could not be removed: " + errorDescription(std::current_exception()));
        }
    }

    const SystemEnv& env_;
    const DeleteRequest& request_;
    const ReadingEntry& entry_;
    // This and `cache_` are initialised from `entry_`, so they must stay declared after it.
    // Without an output the path is empty, and run then calls neither outputFiles nor
    // joinLeftovers.
    const std::string output_ = entry_.outputURL().value_or(std::string{});
    const std::optional<std::string> cache_ =
        entry_.cache ? std::optional<std::string>(RawFilePath::url(*entry_.cache)) : std::nullopt;
    std::vector<std::string> problems_;
    std::optional<std::string> aside_;
    std::optional<std::string> note_;
};

// Upper-case digits are refused. Empty text would pass, but isRenderCache has fixed the length at
// 16 by then.
bool readingDeleteHexDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

DeleteResult deleteFiles(const SystemEnv& env, const DeleteRequest& request) {
    const ReadingEntry& entry = request.entry;
    // Declared outside the block so that it is held until run has returned.
    std::unique_ptr<ReadingDirectoryLock> lock;
    if (entry.cache && request.readingsRoot && isRenderCache(*entry.cache, *request.readingsRoot)) {
        const std::string cache = RawFilePath::url(*entry.cache);
        try {
            // With no parent folder there can be no cache to guard, so no lock is taken and the
            // deletion goes on.
            if (ReadingOutput::exists(readingDeleteFolder(cache))) lock = ReadingDirectoryLock::acquire(env, cache);
        } catch (const AurenError& error) {
            // This kind is read as the lock being held elsewhere; other errors are worded as a
            // failed check. Either way nothing has been deleted yet, and the entry's aside is
            // returned as it was.
            if (error.kind() == AurenError::Kind::unavailable)
                return DeleteResult{"It is being made by another process (murmel read); stop that first, then Delete "
                                    "again.",
                                    entry.outputAside, std::nullopt};
            return DeleteResult{readingDeleteSentence("Its rendered parts in " + *entry.cache +
                                                      " could not be checked: " + error.message()) +
                                    " Try Delete again.",
                                entry.outputAside, std::nullopt};
        } catch (...) {
            return DeleteResult{readingDeleteSentence("Its rendered parts in " + *entry.cache +
                                                      " could not be checked: " +
                                                      errorDescription(std::current_exception())) +
                                    " Try Delete again.",
                                entry.outputAside, std::nullopt};
        }
    }
    try {
        return ReadingDeletion(env, request).run();
    } catch (...) {
        // Every step words its own failures; this is only what none foresaw.
        return DeleteResult{readingDeleteSentence("The reading's files could not be deleted: " +
                                                  errorDescription(std::current_exception())) +
                                " Try Delete again.",
                            entry.outputAside, std::nullopt};
    }
}

// Decides which folder may be removed as a tree, so it is strict: the standardized path must lie
// directly in the readings root and its name must be "Output-" with exactly 16 lower-case
// hexadecimal digits. "Output-0123456789abcdef" passes; a shorter name, or the same name one
// folder deeper, does not.
bool isRenderCache(const std::string& path, const std::string& readingsRoot) {
    const std::string standard = RawFilePath::standardized(path);
    const std::size_t slash = standard.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string parent = slash == 0 ? "/" : standard.substr(0, slash);
    if (parent != RawFilePath::standardized(readingsRoot)) return false;
    const std::string_view name = std::string_view(standard).substr(slash + 1);
    constexpr std::string_view prefix = "Output-";
    return name.size() == prefix.size() + 16 && name.starts_with(prefix) &&
           readingDeleteHexDigits(name.substr(prefix.size()));
}

std::vector<std::string> asideCandidates(const ReadingEntry& entry) {
    const std::optional<std::string> output = entry.outputURL();
    if (!output) return {};
    const std::string folder = readingDeleteFolder(*output);
    const std::string name = readingDeleteName(*output);
    // For "/b/Book.m4a" these are "/b/<token>/Book.m4a" and "/b/<token>.partial/Book.m4a", the
    // places blocked guards for whole and partial outputs.
    std::vector<std::string> candidates{
        readingDeleteChild(readingDeleteChild(folder, readingDeleteToken(entry, false)), name),
        readingDeleteChild(readingDeleteChild(folder, readingDeleteToken(entry, true)), name),
    };
    if (entry.cache)
        candidates.push_back(ReadingTemporaries::publicationAside(*output, readingDeleteKey(RawFilePath::url(*entry.cache))));
    // The recorded aside is often one of the names above; it is added only when it differs, so
    // that no path is handled twice.
    if (entry.outputAside &&
        std::find(candidates.begin(), candidates.end(), *entry.outputAside) == candidates.end())
        candidates.push_back(*entry.outputAside);
    return candidates;
}

// Leans towards true: only a missing cache, or a readable manifest with a part not yet complete,
// gives false. A manifest that cannot be read or decoded gives true.
bool mayHaveJoined(const std::string& cache) {
    try {
        if (!ReadingOutput::exists(cache)) return false;
    } catch (const std::exception&) {
        // A folder that cannot be checked may be there.
    }
    std::optional<ReadingManifest> manifest;
    try {
        manifest = AurenJSON::decode<ReadingManifest>(ReadingFileIO::readSmallFile(
            readingDeleteChild(cache, std::string(ReadingManifest::fileName)), ReadingManifest::maximumBytes));
    } catch (const std::exception&) {
        return true;
    }
    // Joining is taken to need every part: with two of three complete the answer is false. An
    // empty list gives true, as all_of does.
    return std::all_of(manifest->parts.begin(), manifest->parts.end(),
                       [](const ReadingPart& part) { return part.status == ReadingPart::complete; });
}

}  // namespace auren::ReadingLibrary
