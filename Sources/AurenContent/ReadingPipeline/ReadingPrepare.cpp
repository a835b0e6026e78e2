/*
 * Takes the locks for a reading, makes its cache folder ready and returns both with the manifest
 * to render from. `prepare` first checks reachability and location without holding anything, then
 * takes the directory lock and tests under it what exists, since another run may have changed the
 * disk in between. From there a resumed reading is compared with its saved manifest and source
 * text, and a new one is created on disk. A failure after the lock is taken goes through
 * `releaseHeld` and is thrown on. `prepareOffMain` runs the same steps away from the awaiting
 * thread.
 */
#include "AurenContent/ReadingPipeline/ReadingPrepare.hpp"

#include <exception>
#include <utility>

#include "AurenContent/ReadingFiles/OffMain.hpp"
#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingLibrary/ReadingTemporaries.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputNames.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPaths/ReadingOutputReach.hpp"
#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"
#include "AurenContent/ReadingPipeline/ReadingResumeVoice.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"

namespace auren::ReadingPrepare {

namespace {

// Works on the text alone: /a/book gives /a, /book gives / and a bare book gives the current
// folder, written as a dot.
std::string prepareFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string prepareNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string prepareChild(const std::string& folder, std::string_view name) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path != "/") path.push_back('/');
    return path.append(name);
}

// Whether the output lies directly in the cache folder, by the exact texts
// of their standardised paths.
bool outputInCacheFolder(const std::string& directory, const std::string& output) {
    return RawFilePath::standardized(prepareFolderOf(RawFilePath::standardized(output))) ==
           RawFilePath::standardized(directory);
}

// The digest of the saved source.txt, none when it cannot be had; a stop
// seen before a read also leaves none.
std::optional<std::string> savedSourceDigest(const std::string& directory, const std::stop_token& stop) {
    try {
        return ReadingFileIO::fileSHA256(prepareChild(directory, "source.txt"),
                                         [&stop] { return stop.stop_requested(); });
    } catch (...) {
        // A stop and a read failure look alike here, so the caller has to test the token itself
        // before it uses the result.
        return std::nullopt;
    }
}

// The saved reading, checked against what is asked for now.
ReadingManifest resumedManifest(const Request& request, const std::string& sourceDigest, const std::stop_token& stop) {
    // R2, R3: a reading manifest, read in full, of the current version.
    ReadingManifest saved = ReadingManifest::resumable(request.directory);
    const std::optional<std::string> savedSource = savedSourceDigest(request.directory, stop);
    // Has to come before the comparison below: a hash ended by a stop leaves no digest, and the
    // reading would be refused as different instead of cancelled.
    if (stop.stop_requested()) throw CancellationError();
    ReadingResumeVoice::checkRevision(saved, "Delete it and make it again.");
    const ReadingManifest::Settings asked{request.voiceIdentifier, request.rate, request.metadata, request.output};
    // The source is tested twice: the manifest's digest and the digest of source.txt on disk must
    // both equal that of the text asked for. A source.txt that cannot be read has no digest and so
    // fails too.
    if (saved.sourceSHA256 != sourceDigest || !saved.sameSettings(asked) || savedSource != sourceDigest)
        throw AurenError::invalidInput(
            "Reading source, voice, rate, title, author, language, or output differs from the saved reading.");
    if (!ReadingPipeline::samePlan(saved.parts, request.expected))
        throw AurenError::invalidInput("Reading part boundaries differ from the saved reading.");
    return saved;
}

ReadingManifest newManifest(const Request& request, const std::string& sourceDigest) {
    ReadingManifest manifest;
    manifest.sourceSHA256 = sourceDigest;
    manifest.voiceIdentifier = request.voiceIdentifier;
    manifest.rate = request.rate;
    manifest.title = request.metadata.title;
    manifest.author = request.metadata.author;
    manifest.language = request.metadata.language;
    manifest.comment = request.metadata.comment;
    manifest.format = ReadingFormatSettings::current();
    manifest.output = request.output;
    manifest.status = std::string(ReadingManifest::incomplete);
    manifest.parts = request.expected;
    manifest.modelRevision = ReadingPipeline::modelRevision(request.voiceIdentifier);
    manifest.rendererSettings = request.settings;
    return manifest;
}

// A new reading made without an output (its file in its own folder of the
// Readings folder) replaces the unfinished ones of the same source and
// settings beside it that were stopped and are not being made: their parts
// would otherwise stay where no command lists or removes them. Finished
// readings, and any whose output is there, stay.
void removeSupersededReadings(const SystemEnv& env, const Request& request, const std::string& sourceDigest) {
    const std::string name = prepareNameOf(RawFilePath::standardized(request.directory));
    // Only a folder named by a UUID goes on, so a new reading in a folder with another kind of
    // name does not cause others to be removed.
    if (!UUID::parse(name)) return;
    ReadingCache::removeSuperseded(env, request.directory, [&](const std::string& folder) {
        const ReadingManifest saved = ReadingManifest::resumable(folder);
        // The settings compared below include the output path, and each reading of this kind has
        // its output in its own folder. The requested file name is therefore placed in the
        // candidate's folder: with A and B standing for two UUIDs, a request for /r/A/book.m4b
        // compares the candidate /r/B with /r/B/book.m4b.
        const std::string output = prepareChild(folder, prepareNameOf(request.output));
        if (saved.status == ReadingManifest::complete || ReadingOutput::exists(output)) return false;
        const ReadingManifest::Settings asked{request.voiceIdentifier, request.rate, request.metadata, output};
        return saved.sourceSHA256 == sourceDigest && saved.sameSettings(asked);
    });
}

// Gives back what a failed prepare took.
void releaseHeld(Prepared& held) noexcept {
    // The reservation may not have been taken yet. When there is one, it is given back while the
    // directory lock is still held.
    if (held.reservation) held.reservation->release();
    held.reservation.reset();
    held.lock.reset();
}

}  // namespace

void checkReachable(const std::string& file) {
    if (const std::optional<std::string> reason = ReadingOutput::unreachableReason(file))
        throw AurenError::unavailable(prepareNameOf(file) + " is unavailable: " + *reason +
                                      ". Connect it, then try again.");
}

void checkLocation(const SystemEnv& env, const std::string& directory, const std::string& output, bool resume) {
    const bool present = ReadingOutput::exists(directory);
    // Covers a resume with no folder and a new reading whose folder is already there. In the
    // second case the folder may be an abandoned one, which prepare removes before it calls this
    // again.
    if (resume != present) return;
    if (resume) {
        ReadingOutput::checkDestination(env, output, true);
        return;
    }
    const std::string parent = prepareFolderOf(RawFilePath::standardized(directory));
    ReadingOutput::checkFolder(env, parent, "Reading cache folder", ReadingOutput::cacheFolderNameLength());
    if (!outputInCacheFolder(directory, output)) {
        ReadingOutput::checkDestination(env, output, false);
        return;
    }
    const std::string name = prepareNameOf(output);
    // The new folder does not exist yet, so the name limit is taken from its parent, where the
    // folder will be made.
    if (!ReadingOutput::fits(name, ReadingOutput::nameLimit(parent)))
        throw AurenError::invalidInput("Output file name is too long for its volume: " + name);
    ReadingOutput::checkPathLength(output);
}

Prepared prepare(const SystemEnv& env, const Request& request, const std::stop_token& stop) {
    checkReachable(request.output);
    checkLocation(env, request.directory, request.output, request.resume);

    Prepared prepared;
    prepared.lock = ReadingDirectoryLock::acquire(env, request.directory);
    try {
        const bool inCacheFolder = outputInCacheFolder(request.directory, request.output);
        // An output inside a cache folder that is still to be created is left out here and
        // reserved only after the creation below.
        if (!inCacheFolder || (request.resume && ReadingOutput::exists(request.directory)))
            prepared.reservation = ReadingOutputReservation::acquire(env, request.output);
        ReadingCache::sweep(env, request.directory);
        const std::string sourceDigest = ReadingFileIO::sha256(request.text);

        if (request.resume) {
            if (!ReadingOutput::exists(request.directory))
                throw AurenError::invalidInput("No reading exists to resume at " + request.directory + ".");
            prepared.manifest = resumedManifest(request, sourceDigest, stop);
        } else {
            // The first location check returned early if the folder was there. Once an abandoned
            // one is removed the path is free, and its parent and the output still have to be
            // checked.
            if (ReadingCache::removeAbandoned(env, request.directory))
                checkLocation(env, request.directory, request.output, false);
            if (ReadingOutput::exists(request.directory))
                throw AurenError::invalidInput("A reading already exists at " + request.directory +
                                               ". Use --resume to continue it.");
            if (ReadingOutput::exists(request.output))
                throw AurenError::invalidInput("Reading output already exists: " + request.output);
            prepared.manifest = newManifest(request, sourceDigest);
            const std::function<void(ReadingCache::Step)>& fault = request.fault;
            ReadingCache::create(env, ReadingCache::Creation{request.directory, request.text, prepared.manifest,
                                                             [&fault, &stop](ReadingCache::Step step) {
                                                                 // A throw from this callback aborts the creation,
                                                                 // which is how a stop takes effect between steps.
                                                                 // The caller's hook runs before the stop test, so a
                                                                 // stop it requests is seen at the same step.
                                                                 if (fault) fault(step);
                                                                 if (stop.stop_requested()) throw CancellationError();
                                                             }});
            // The folder now exists, so an output inside it can be reserved.
            if (!prepared.reservation)
                prepared.reservation = ReadingOutputReservation::acquire(env, request.output);
            // Older readings go only after the new one is created and its output reserved, so a
            // failure up to here leaves them in place.
            if (inCacheFolder) removeSupersededReadings(env, request, sourceDigest);
        }

        prepared.key = ReadingDirectoryLock::key(request.directory).substr(0, 16);
        // The output may lie in another folder than the cache, so both are passed. The key and the
        // run tell the sweep which files belong to this reading and which are the current run's
        // own.
        ReadingTemporaries::sweep(env, request.directory, prepareFolderOf(RawFilePath::standardized(request.output)),
                                  prepared.key, request.run);
    } catch (...) {
        releaseHeld(prepared);
        throw;
    }
    return prepared;
}

Task<Prepared> prepareOffMain(const SystemEnv& env, Request request) {
    // The work owns its request by move, so nothing of the caller's is referenced but the
    // environment, which is held by pointer.
    const SystemEnv* const environment = &env;
    Task<Prepared> work = offMain([environment, request = std::move(request)](std::stop_token stop) {
        return prepare(*environment, request, stop);
    });
    co_return co_await std::move(work);
}

}  // namespace auren::ReadingPrepare
