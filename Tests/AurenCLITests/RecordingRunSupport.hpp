#pragma once

#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren::testsupport {

using nlohmann::json;

// A fresh folder for one recording, removed with everything in it when the
// test ends. The recorder refuses to start without room for four hours of
// audio, so the folder is made in /dev/shm (memory, where the disk use of
// other processes on the machine cannot take that room) when the system has
// it, else in the temporary folder.
class RecordingScratch {
public:
    RecordingScratch() {
        std::error_code error;
        const bool memory = std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0;
        std::string pattern =
            ((memory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) / "auren-recording-XXXXXX")
                .string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~RecordingScratch() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    RecordingScratch(const RecordingScratch&) = delete;
    RecordingScratch& operator=(const RecordingScratch&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The environment of a recording run by a test: every folder the tool may
// write to (support, settings, logs) inside `scratch`.
inline std::map<std::string, std::string> scratchEnvironment(const std::filesystem::path& scratch) {
    return {{"AUREN_SUPPORT_DIR", (scratch / "support").string()},
            {"AUREN_DATA_DIR", (scratch / "sessions").string()},
            {"XDG_CONFIG_HOME", (scratch / "config").string()},
            {"XDG_STATE_HOME", (scratch / "state").string()},
            {"XDG_DATA_HOME", (scratch / "data").string()}};
}

// The session ID that a recording's "Recording <ID>: <name>" line names;
// empty when there is none.
inline std::string recordedSessionID(const std::string& standardError) {
    std::smatch match;
    static const std::regex line(R"((?:^|\n)Recording ([0-9A-F-]{36}): )");
    return std::regex_search(standardError, match, line) ? match[1].str() : std::string();
}

// The seconds of audio in the chunk files of a track folder ("audio/mic").
inline double secondsOfAudio(const std::filesystem::path& folder) {
    double seconds = 0;
    if (!std::filesystem::is_directory(folder)) return 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".caf") continue;
        SF_INFO info{};
        SNDFILE* file = sf_open(entry.path().c_str(), SFM_READ, &info);
        if (file == nullptr) continue;
        seconds += static_cast<double>(info.frames) / info.samplerate;
        sf_close(file);
    }
    return seconds;
}

// The session time at which a track's first chunk starts (from the
// manifest), none when the track has no chunk.
inline std::optional<double> firstChunkStart(const std::filesystem::path& session, const std::string& track) {
    std::optional<double> first;
    const nlohmann::json manifest = AurenJSON::parse(readFile(session / "manifest.json"));
    for (const auto& chunk : manifest.at("chunks")) {
        if (chunk.at("track") != track) continue;
        const double start = chunk.at("start").get<double>();
        if (!first || start < *first) first = start;
    }
    return first;
}

// Whether a track of a recording stopped after `duration` seconds holds about
// that much audio: all of it from the moment the sound server's stream began
// delivering (a second or more into the session on a loaded machine, with the
// sanitizers) to the stop, but for at most one second still in flight then.
inline ::testing::AssertionResult holdsAudioUntil(const std::filesystem::path& session, const std::string& track,
                                                  double duration) {
    const auto start = firstChunkStart(session, track);
    const double seconds = secondsOfAudio(session / "audio" / track);
    if (!start) return ::testing::AssertionFailure() << track << " has no chunk";
    if (seconds < duration - *start - 1.0 || seconds > duration + 0.5) {
        return ::testing::AssertionFailure() << track << " holds " << seconds << " s from " << *start << " s on";
    }
    return ::testing::AssertionSuccess();
}

// The recorder's last status of a session folder, as stored.
inline nlohmann::json statusOf(const std::filesystem::path& session) { return AurenJSON::parse(readFile(session / "status.json")); }

}  // namespace auren::testsupport
