#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SpeakerHead.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

struct SpeakerSessionSnapshot;

// A meeting's saved speaker labelling as it lies on disk: postprocess.json,
// speakers/head.json, the run the head names, and every problem met while
// reading them. It tells whether the saved labels are complete and
// consistent, and whether a problem forbids replacing them with new ones.
// Reading never writes, never locks and never throws.
struct SavedSpeakerState {
    std::optional<PostProcessingRecord> record;  // absent when postprocess.json is absent or did not read
    std::optional<SpeakerHead> head;             // the head as first read
    // The run the head names, only when the read model loaded it under the
    // head's run id.
    std::optional<DiarizationRun> headRun;
    // In the order met: at most one from postprocess.json, at most one from
    // the head and its run.
    std::vector<std::exception_ptr> problems;

    // The readers `read` goes through, one after the other; a test binds
    // one to fail, or to change the folder between two reads.
    struct Readers {
        // postprocess.json, checked against the manifest read then.
        std::function<std::optional<PostProcessingRecord>(const std::filesystem::path&)> record;
        std::function<std::optional<SpeakerHead>(const std::filesystem::path&)> head;
        // The read model, without people's names and with voice matches applied.
        std::function<SpeakerSessionSnapshot(const std::filesystem::path&)> snapshot;

        // The session's files, read through `env`.
        static Readers files(const SystemEnv& env);
    };

    static SavedSpeakerState read(const std::filesystem::path& session, const SystemEnv& env);
    static SavedSpeakerState read(const std::filesystem::path& session, const Readers& readers);

    // No problem, and the head run is there.
    bool labelsReady() const;

    // The problem that forbids replacing the saved labels: the first
    // `unavailable` one; failing that, the first that is no AurenError or is
    // `permissionDenied` or `io`. Damaged, missing or mismatched speaker
    // files (`invalidInput`, `incomplete`) are what a new labelling replaces,
    // so they refuse nothing. Null when nothing refuses.
    std::exception_ptr refusal() const;
};

}  // namespace auren
