#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Values/CapturedAudio.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

// A constant-valued frame of `seconds` at `rate` (mono unless said otherwise).
inline CapturedAudio audioFrame(const std::string& track, double start, double seconds, double rate = 48000,
                                int channels = 1, float value = 0.25F) {
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    return CapturedAudio{track,
                         PCMFrame(std::vector<float>(frames * static_cast<std::size_t>(channels), value), rate,
                                  channels, start)};
}

// The message of the AurenError `body` throws; "no error" when it throws none.
inline std::string messageOf(const std::function<void()>& body) {
    const auto error = errorOf(body);
    return error ? error->message() : "no error";
}

// A real session archive in a temporary folder, writing through the file
// steps of `env` (which must outlive it).
class SessionFixture {
public:
    explicit SessionFixture(const SystemEnv& env = SystemEnv::host())
        : archive_(SessionArchive::create(root_.path(), {.name = "Test",
                                                         .source = AudioSource::microphoneAndSystem,
                                                         .locale = "en-US",
                                                         .backend = SpeechBackend::speech,
                                                         .env = env})) {}

    const std::shared_ptr<SessionArchive>& archive() const noexcept { return archive_; }
    const std::filesystem::path& session() const noexcept { return archive_->directory(); }

    // The journal's events of one kind, their details in order.
    std::vector<std::map<std::string, std::string>> events(const std::string& kind) const {
        std::vector<std::map<std::string, std::string>> found;
        for (const auto& event : SessionArchive::readEvents(session(), testsupport::testEnv()).events) {
            if (event.kind == kind) found.push_back(event.details);
        }
        return found;
    }

    std::vector<AudioChunkRecord> chunks() const { return SessionArchive::readManifest(session(),
                                                                                       testsupport::testEnv()).chunks; }

private:
    TemporaryFolder root_;
    std::shared_ptr<SessionArchive> archive_;
};

// What ffprobe says of an audio file's first stream: "codec_name=...",
// "sample_rate=...", "channels=...", "duration_ts=..." lines.
inline std::vector<std::string> ffprobe(const std::filesystem::path& file) {
    ChildProcess probe("/usr/bin/ffprobe", {"-v", "error", "-show_entries",
                                            "stream=codec_name,sample_rate,channels,duration_ts", "-of",
                                            "default=noprint_wrappers=1", file.string()});
    std::vector<std::string> lines;
    for (std::string line = probe.readLine(); !line.empty(); line = probe.readLine()) lines.push_back(line);
    return lines;
}

}  // namespace auren::testsupport
