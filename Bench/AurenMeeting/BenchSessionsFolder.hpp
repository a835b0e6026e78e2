#pragma once

// The sessions folder the meeting list's benchmarks list: 500 finished
// sessions (manifest, journal, two tracks of audio chunks, a transcript) in
// a temporary folder, removed with the object.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Workspace/Sessions/FolderListings.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::bench {

inline constexpr int benchSessionCount = 500;

class BenchSessionsFolder {
public:
    // Every session's events.jsonl holds `journal` (by default 400 bytes
    // that are no event).
    explicit BenchSessionsFolder(const std::string& journal = std::string(400, 'x')) {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "auren-catalog-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        for (int index = 0; index < benchSessionCount; ++index) {
            const std::string id = newUUIDString();
            const fs::path folder = SessionPaths::folder(id, root_);
            fs::create_directories(folder);
            SessionManifest manifest;
            manifest.id = id;
            manifest.name = "Meeting " + std::to_string(index);
            manifest.createdAt = dateFromUnixSeconds(1'700'000'000 + index * 3600);
            manifest.locale = "en-US";
            manifest.status = "complete";
            AtomicFile::writeJSON(manifest, SessionPaths::manifest(folder), 0600, SystemEnv::host());
            write(folder / "events.jsonl", journal);
            for (const char* track : {"mic", "system"}) {
                for (int chunk = 0; chunk < 4; ++chunk) {
                    write(folder / "audio" / track / ("00000" + std::to_string(chunk) + ".caf"),
                          std::string(2048, 'x'));
                }
            }
            write(folder / "transcripts" / "notes.txt", std::string(300, 'x'));
        }
        // Finished a while ago, as the meetings of a list are: a folder
        // changed within the last few seconds is read afresh on purpose.
        std::this_thread::sleep_for(FolderListings::settleMargin + std::chrono::seconds(1));
    }
    ~BenchSessionsFolder() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    BenchSessionsFolder(const BenchSessionsFolder&) = delete;
    BenchSessionsFolder& operator=(const BenchSessionsFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    static void write(const std::filesystem::path& file, const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    std::filesystem::path root_;
};

}  // namespace auren::bench
