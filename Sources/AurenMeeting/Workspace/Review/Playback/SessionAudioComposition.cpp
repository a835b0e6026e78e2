/*
 * Lays a session's recorded chunks out on the playback timeline. order() groups and sorts the
 * records, readableSource() finds what each file really holds, and build() trims overlaps and
 * places the pieces. makePlayback() then adds the microphone plan, which needs the finished
 * duration and the placed system ranges. A chunk that cannot be used is logged or passed over, and
 * the rest still play; cancellation, or no placed chunk at all, ends the build with an exception.
 */
#include "AurenMeeting/Workspace/Review/Playback/SessionAudioComposition.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewEchoMute.hpp"
#include "AurenStorage/Files/SoundFileOpening.hpp"

namespace auren::SessionAudioComposition {

namespace {

constexpr double ticksPerSecond = static_cast<double>(PlaybackComposition::ticksPerSecond);

const Log& reviewLog() {
    static const Log instance("review");
    return instance;
}

void leftOut(const std::string& format, const AudioChunkRecord& chunk) { reviewLog().error(format, {chunk.id}); }

// Keeps out records whose numbers would break the later arithmetic: the rate is a divisor, and the
// start is a sort key and becomes a tick position.
bool usable(const AudioChunkRecord& chunk) {
    return std::isfinite(chunk.sampleRate) && chunk.sampleRate > 0 && std::isfinite(chunk.start) &&
           chunk.start >= 0 && chunk.frameCount >= 1;
}

std::int64_t rounded(double value) { return static_cast<std::int64_t>(std::round(value)); }

std::int64_t ticks(double seconds) { return rounded(seconds * ticksPerSecond); }

double seconds(std::int64_t ticks) { return static_cast<double>(ticks) / ticksPerSecond; }

// The length of `frames` frames at `rate`, in ticks.
std::int64_t lengthOf(std::int64_t frames, double rate) {
    // A frame is 160 ticks at 44.1 kHz and 147 at 48 kHz, so lengths at these rates come out
    // whole.
    return rounded(static_cast<double>(frames) * ticksPerSecond / rate);
}

}  // namespace

// None unless there are both a plan and a microphone track to apply it to.
std::optional<ReviewAudioMix> Playback::audioMix() const {
    if (!micVolume || !micTrackID) return std::nullopt;
    return micVolume->audioMix(*micTrackID);
}

std::vector<std::pair<std::string, std::vector<AudioChunkRecord>>> order(const SessionManifest& manifest) {
    std::vector<std::string> names;
    for (const AudioChunkRecord& chunk : manifest.chunks) {
        if (std::find(names.begin(), names.end(), chunk.track) == names.end()) names.push_back(chunk.track);
    }
    // Puts "mic" first, "system" second and the others after them by name. build() numbers its
    // tracks in this order.
    const auto rank = [](const std::string& name) { return name == "mic" ? 0 : name == "system" ? 1 : 2; };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return a < b;
    });
    std::vector<std::pair<std::string, std::vector<AudioChunkRecord>>> tracks;
    for (const std::string& name : names) {
        std::vector<AudioChunkRecord> chunks;
        for (const AudioChunkRecord& chunk : manifest.chunks) {
            // A track whose records are all unusable still appears in the result, with an empty
            // list; build() drops it.
            if (chunk.track == name && usable(chunk)) chunks.push_back(chunk);
        }
        std::stable_sort(chunks.begin(), chunks.end(), [](const AudioChunkRecord& a, const AudioChunkRecord& b) {
            if (a.start != b.start) return a.start < b.start;
            // With equal starts the path decides, so the manifest's order matters only when both
            // are equal.
            return a.relativePath < b.relativePath;
        });
        tracks.emplace_back(name, std::move(chunks));
    }
    return tracks;
}

// Joins the chunk's path to the session once the text of the path passes: no leading slash and no
// piece that is empty, "." or "..". So "audio/a.wav" passes, while "audio//a.wav", "audio/" and an
// empty path are refused.
std::optional<std::filesystem::path> chunkURL(const AudioChunkRecord& chunk, const std::filesystem::path& session) {
    const std::string& path = chunk.relativePath;
    bool inside = !path.starts_with('/');
    for (std::size_t from = 0; inside;) {
        const std::size_t slash = path.find('/', from);
        const std::string piece = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (piece.empty() || piece == "." || piece == "..") inside = false;
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    if (!inside) {
        leftOut("Audio chunk %{public}s has a path outside its session; left out of playback", chunk);
        return std::nullopt;
    }
    return session / path;
}

std::optional<Source> sourceTrack(const AudioChunkRecord& chunk, const std::filesystem::path& session,
                                  const SystemEnv& env) {
    // This opener serves a single chunk; build() uses one opener for all its chunks.
    ChunkFileOpener opener(env);
    return sourceTrack(chunk, session, opener);
}

std::optional<Source> readableSource(const AudioChunkRecord& chunk, const std::filesystem::path& session,
                                     const SystemEnv& env) {
    ChunkFileOpener opener(env);
    return readableSource(chunk, session, opener);
}

// Opens the chunk and reads its header for the file's own rate and frame count. The usable range
// stays unset here; readableSource() fills it in. Each failure is logged with its own reason and
// gives none.
std::optional<Source> sourceTrack(const AudioChunkRecord& chunk, const std::filesystem::path& session,
                                  ChunkFileOpener& opener) {
    const auto url = chunkURL(chunk, session);
    if (!url) return std::nullopt;
    std::optional<UniqueFD> fd;
    try {
        fd = opener.open(*url);
    } catch (const std::exception& error) {
        reviewLog().error("Audio chunk %{public}s cannot be opened (%{private}s); left out of playback",
                          {chunk.id, error.what()});
        return std::nullopt;
    }
    if (!fd) {
        leftOut("Audio chunk %{public}s is missing; left out of playback", chunk);
        return std::nullopt;
    }
    // Read through the descriptor just checked, never by the path again.
    SF_INFO info{};
    const SoundFileOpening::Opened opened = SoundFileOpening::descriptor(fd->get(), SFM_READ, info, false);
    if (opened.file == nullptr) {
        leftOut("Audio chunk %{public}s is not readable audio; left out of playback", chunk);
        return std::nullopt;
    }
    // The header values are already in `info`, so the sound file can be closed before the checks,
    // and their early returns have nothing left to close.
    sf_close(opened.file);
    if (info.channels <= 0) {
        leftOut("Audio chunk %{public}s holds no audio track; left out of playback", chunk);
        return std::nullopt;
    }
    if (info.samplerate <= 0 || info.frames < 0) {
        leftOut("Audio chunk %{public}s: its time range cannot be read; left out of playback", chunk);
        return std::nullopt;
    }
    return Source{.url = *url, .fileRate = static_cast<double>(info.samplerate), .fileFrames = info.frames};
}

std::optional<Source> readableSource(const AudioChunkRecord& chunk, const std::filesystem::path& session,
                                     ChunkFileOpener& opener) {
    std::optional<Source> source = sourceTrack(chunk, session, opener);
    if (!source) return std::nullopt;
    // The file's time range in frames of the record's rate.
    const double lower = 0;
    // A file of 44100 frames at 44.1 kHz lasts 1 s, which is 48000 frames for a record at 48 kHz.
    const double upper = static_cast<double>(source->fileFrames) / source->fileRate * chunk.sampleRate;
    constexpr double limit = 9223372036854775808.0;  // 2^63
    // The bounds must fit a 64-bit integer before rounded() converts them, since an out-of-range
    // conversion is undefined. The last test refuses a file with no frames.
    if (!std::isfinite(upper) || !(lower > -limit) || !(upper < limit) || !(lower < upper)) {
        leftOut("Audio chunk %{public}s holds no audio; left out of playback", chunk);
        return std::nullopt;
    }
    source->lower = rounded(lower);
    source->upper = rounded(upper);
    return source;
}

// Places the chunks track by track in order of start. `cursor` is the end of the last piece in
// ticks, and `lastEnd` is the same end in seconds before tick rounding; both begin anew for each
// track. Where chunks overlap, the earlier one keeps its audio and the later one loses its
// beginning.
Built build(const std::filesystem::path& session, const SessionManifest& manifest, const SystemEnv& env,
            std::stop_token stop) {
    Built built;
    std::int64_t total = 0;
    ChunkFileOpener opener(env);
    for (const auto& [name, chunks] : order(manifest)) {
        // The number is taken from the tracks already kept, so a track left without placements
        // uses none up: if "mic" has nothing to play, "system" gets 1.
        PlaybackComposition::Track track{.id = static_cast<std::int32_t>(built.trackIDs.size() + 1), .name = name,
                                         .placements = {}};
        std::vector<Range> placed;
        std::int64_t cursor = 0;
        std::optional<double> lastEnd;
        for (const AudioChunkRecord& chunk : chunks) {
            // Checked before each file is opened; a stop discards everything built so far.
            if (stop.stop_requested()) throw CancellationError();
            const std::optional<Source> source = readableSource(chunk, session, opener);
            if (!source) continue;
            const double rate = chunk.sampleRate;
            const double start = chunk.start;
            std::int64_t lower = std::max<std::int64_t>(source->lower, 0);
            // The shorter of file and record wins, so neither a truncated file nor a longer one is
            // played past what both agree on.
            const std::int64_t upper = std::min(source->upper, chunk.frameCount);
            if (lastEnd && *lastEnd > start + static_cast<double>(lower) / rate) {
                // With the previous end at 10 s, a 48 kHz chunk starting at 9.5 s skips its first
                // 24000 frames.
                lower = std::max(lower, rounded(rate * (*lastEnd - start)));
            }
            // Leaving here keeps `cursor` and `lastEnd` as they were, so a chunk that adds nothing
            // does not shift later ones.
            if (lower >= upper) {
                leftOut("Audio chunk %{public}s holds no audio after what is already placed; left out of playback",
                        chunk);
                continue;
            }
            const std::int64_t destination = ticks(start + static_cast<double>(lower) / rate);
            const std::int64_t length = lengthOf(upper - lower, rate);
            // Trimming rounds to whole frames and can land slightly before the previous piece's
            // end. Taking the later position keeps placements from overlapping.
            const std::int64_t place = std::max(destination, cursor);
            // File frames per frame of the record. At 44100 against 48000 this is 0.91875, so
            // record frame 24000 is file frame 22050. The end is also capped at the file's frame
            // count, as rounding could pass it.
            const double fileFrames = source->fileRate / rate;
            track.placements.push_back(PlaybackComposition::Placement{
                .chunkID = chunk.id,
                .url = source->url,
                .fileRate = source->fileRate,
                .firstFrame = rounded(static_cast<double>(lower) * fileFrames),
                .endFrame = std::min(source->fileFrames, rounded(static_cast<double>(upper) * fileFrames)),
                .destination = place,
                .length = length,
            });
            const std::int64_t newCursor = place + length;
            // A piece too short to span any time in seconds is left out of the ranges.
            if (seconds(place) < seconds(newCursor)) placed.emplace_back(seconds(place), seconds(newCursor));
            lastEnd = std::max(lastEnd.value_or(0), start + static_cast<double>(upper) / rate);
            cursor = newCursor;
        }
        if (track.placements.empty()) continue;
        const auto count = static_cast<std::int64_t>(track.placements.size());
        reviewLog().info("Playback track %{public}s: %{public}ld of %{public}ld chunks",
                         {name, std::to_string(count), std::to_string(chunks.size())});
        total += count;
        built.composition.durationTicks = std::max(built.composition.durationTicks, cursor);
        // Filled together with `placed`, so a name found in one is also in the other;
        // makePlayback() relies on this.
        built.trackIDs.emplace(name, track.id);
        built.placed.emplace(name, std::move(placed));
        built.composition.tracks.push_back(std::move(track));
    }
    if (total == 0) throw AurenError::unavailable("This meeting has no saved audio to play.");
    return built;
}

Playback makePlayback(const std::filesystem::path& session, const SessionManifest& manifest, const SystemEnv& env,
                      std::stop_token stop) {
    Built built = build(session, manifest, env, std::move(stop));
    Playback playback;
    if (const auto mic = built.trackIDs.find("mic"); mic != built.trackIDs.end()) playback.micTrackID = mic->second;
    // Must be read before the composition is moved out below.
    const double duration = built.composition.duration();
    const bool system = built.trackIDs.contains("system");
    if (system) playback.systemPlaced = built.placed["system"];
    // Muting echo needs both tracks; without either one the plan stays empty and audioMix() gives
    // none.
    if (playback.micTrackID && system) {
        playback.micVolume = ReviewEchoMute::micVolume(session, manifest, duration, *playback.systemPlaced, env);
    }
    playback.composition = std::move(built.composition);
    return playback;
}

}  // namespace auren::SessionAudioComposition
