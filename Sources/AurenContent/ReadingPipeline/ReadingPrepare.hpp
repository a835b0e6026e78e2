#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenContent/ReadingCache/ReadingCache.hpp"
#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingCache/ReadingPart.hpp"
#include "AurenContent/ReadingLocks/ReadingDirectoryLock.hpp"
#include "AurenContent/ReadingLocks/ReadingOutputReservation.hpp"
#include "AurenContent/ReadingPipeline/ReadingAudioRenderer.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/AudioBook/AudioBookMetadata.hpp"

namespace auren {

// The step before a reading is rendered: its cache folder made ready and
// proven to be this reading's. A new reading's folder is created with its
// text and a manifest whose parts are all pending; a resumed one is taken
// up only when nothing that shaped its sound changed (text, voice, rate,
// metadata, format, output, the natural voices' revision and the cut into
// parts). Either way the reading's directory lock and its output's
// reservation are taken and handed to the caller.
namespace ReadingPrepare {

// What a prepared run holds until its render ends.
struct Prepared {
    // The cache folder's lock: given back when the last copy goes.
    std::shared_ptr<ReadingDirectoryLock> lock;
    // The output's reservation: given back by its release(), else when the
    // last copy goes. Always present after a successful prepare.
    std::shared_ptr<ReadingOutputReservation> reservation;
    // The manifest to go on from: a new reading's, or the saved one exactly
    // as read (its parts' statuses, digests and durations, its renderer
    // settings and model revision kept).
    ReadingManifest manifest;
    // The short key that names the run's temporary files: the first 16
    // digits of the cache folder's directory lock key.
    std::string key;
};

// What a reading is prepared from.
struct Request {
    // The cache folder (the location's work directory).
    std::string directory;
    // The audio-book file.
    std::string output;
    // Whether an existing reading is continued.
    bool resume = false;
    // The script text, saved as source.txt exactly as given.
    std::string text;
    // The plan of parts (ReadingPipeline::plan), every part pending.
    std::vector<ReadingPart> expected;
    std::string voiceIdentifier;
    std::optional<float> rate{};
    AudioBookMetadata metadata{};
    // What the renderer reports for the voice; recorded by a new reading.
    std::optional<ReadingAudioRenderer::Settings> settings{};
    // This render call's run: its own temporary files are spared.
    UUID run = UUID::random();
    // Told each step of a new cache folder's creation; a throw aborts it.
    std::function<void(ReadingCache::Step)> fault{};
};

// The folder that would hold the file cannot be reached (a drive or share
// not connected): AurenError unavailable "<file name> is unavailable:
// <reason>. Connect it, then try again.".
void checkReachable(const std::string& file);

// The early checks of where the cache folder and the output lie, made
// before anything is taken: for a new reading the cache folder's parent
// ("Reading cache folder") and the output (nothing there yet, or, for an
// output inside the new folder, its name and path length); for a resumed
// one the output, which may exist. Nothing is checked when `resume` and the
// folder's existence disagree: prepare reports that itself.
void checkLocation(const SystemEnv& env, const std::string& directory, const std::string& output, bool resume);

// Makes the reading ready: the output's folder reachable, checkLocation,
// the directory lock, the reservation (for an output inside a new cache
// folder once the folder exists), unfinished creations swept, then the new
// folder created or the saved reading checked, and the temporary files of
// earlier runs swept. A failure once the lock is taken gives the lock and
// any reservation back; a cache folder already created stays. A stop seen
// while a new folder is being created or the saved text hashed ends it with
// CancellationError, holding nothing and leaving no staging folder.
Prepared prepare(const SystemEnv& env, const Request& request, const std::stop_token& stop = {});

// prepare run off the awaiting task's thread (offMain) with its stop token;
// cancelling the task stops it as above. `env` outlives the task.
Task<Prepared> prepareOffMain(const SystemEnv& env, Request request);

}  // namespace ReadingPrepare

}  // namespace auren
