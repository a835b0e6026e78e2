/*
 * Decides which parts of a resumed reading can be kept by hashing their files again, one at a
 * time, and edits the manifest in place as it goes. A part whose status, recorded digest or file
 * fails the test is reset and its position noted, so the returned list and the reset parts match.
 * A request to stop leaves by exception and is not counted as a missing part.
 */
#include "AurenContent/ReadingPipeline/ReadingPartCheck.hpp"

#include <optional>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenCore/Base/CancellationError.hpp"

namespace auren::ReadingPartCheck {

namespace {

std::string partCheckFile(const std::string& folder, const std::string& relative) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path != "/") path.push_back('/');
    return path + relative;
}

// The part file's digest; none when it cannot be read. A stop is passed on.
std::optional<std::string> partDigest(const std::string& path, const std::stop_token& stop) {
    try {
        return ReadingFileIO::fileSHA256(path, [&stop] { return stop.stop_requested(); });
    } catch (const CancellationError&) {
        // Without this handler the catch-all below would turn a stop into an unreadable file.
        throw;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::vector<std::size_t> verify(ReadingManifest& manifest, const std::string& workDirectory,
                                const std::stop_token& stop) {
    std::vector<std::size_t> missing;
    for (std::size_t position = 0; position < manifest.parts.size(); ++position) {
        if (stop.stop_requested()) throw CancellationError();
        ReadingPart& part = manifest.parts[position];
        if (part.status == ReadingPart::complete && part.audioSHA256) {
            const std::optional<std::string> digest =
                partDigest(partCheckFile(workDirectory, part.relativeAudioPath), stop);
            if (stop.stop_requested()) throw CancellationError();
            // A file that could not be read gives no digest, which never equals the recorded one,
            // so the part is made again.
            if (digest == part.audioSHA256) continue;
        }
        part.status = std::string(ReadingPart::pending);
        part.audioSHA256.reset();
        part.duration.reset();
        missing.push_back(position);
    }
    return missing;
}

}  // namespace auren::ReadingPartCheck
