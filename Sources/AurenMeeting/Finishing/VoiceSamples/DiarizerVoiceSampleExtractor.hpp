#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SpeakerCountHint.hpp"
#include "AurenCore/Speakers/SpeakerDiarizer.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleExtractor.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// The voice sample extractor of the process that holds the speaker models:
// it renders one track of the meeting at 16 kHz into a render folder of its
// own, runs the diarizer over it and turns the diarizer's embedding windows
// into one embedding per turn. Before any work it checks that the meeting may
// be learned from: not recording, its audio not deleted, labelled with the
// diarizer's embedding model and settings, and room on disk for the render.
// Nothing is written into the session; the render folder is removed however
// the call ends after rendering began. Holds no state between calls, which
// may run side by side. Log lines go to the category "profiles".
class DiarizerVoiceSampleExtractor final : public VoiceSampleExtractor {
public:
    // The name prefix of render folders (and of the work folders of the
    // command that embeds voices for the app): "auren-voice-" and a UUID.
    static constexpr std::string_view renderPrefix = "auren-voice-";

    // Render settings: gaps between chunks longer than a minute are kept
    // as five seconds of silence.
    static constexpr double compressGapsLongerThan = 60;
    static constexpr double keptSilence = 5;
    // One second of the render (16 kHz, 16-bit mono) and the room kept free.
    static constexpr double renderBytesPerSecond = 32'000;
    static constexpr double spareDiskBytes = 1'000'000'000;

    // A render folder older than this (whole seconds) is a leftover.
    static constexpr std::int64_t staleRenderSeconds = 21'600;
    // The most leftovers one sweep deletes.
    static constexpr std::int64_t rendersPerSweep = 64;

    // Deletes a folder tree, answering as std::filesystem::remove_all does
    // (systemRemoveTree: that call); a test passes another.
    using RemoveTree = std::function<std::uintmax_t(const std::filesystem::path&, std::error_code&)>;
    static std::uintmax_t systemRemoveTree(const std::filesystem::path& folder, std::error_code& error);

    // `expectedConfiguration`: the engine settings the diarizer was built
    // with; the meeting's labelling run must hold each with the same value.
    // `freeSpace` measures the volume of `temporaryDirectory`. The session's
    // files are read and the render written through the file steps of `env`
    // (which must outlive the extractor). Render folders are deleted with
    // `removeTree`.
    DiarizerVoiceSampleExtractor(std::shared_ptr<SpeakerDiarizer> diarizer, std::filesystem::path temporaryDirectory,
                                 std::shared_ptr<const FreeSpaceProvider> freeSpace,
                                 std::map<std::string, std::string> expectedConfiguration, const SystemEnv& env,
                                 RemoveTree removeTree = systemRemoveTree);

    const std::shared_ptr<SpeakerDiarizer>& diarizer() const noexcept { return diarizer_; }
    const std::filesystem::path& temporaryDirectory() const noexcept { return temporaryDirectory_; }

    // The embeddings of the turns a single diarizer speaker clearly holds, in
    // turn order; an empty list for no turns, without looking at anything.
    // Refuses (AurenError) a track other than "mic" or "system", a meeting
    // still recording or whose audio was deleted, a meeting labelled with
    // another embedding model or other settings, and too little disk space
    // (a free space that cannot be measured skips that check). The errors of
    // the session's files, the engine and the renderer pass through, and
    // CancellationError once `stop` is requested (looked at before and
    // after the render; the renderer and the diarizer look at it too).
    std::vector<TurnEmbedding> turnEmbeddings(const std::filesystem::path& session, const std::string& track,
                                              const std::vector<TurnRef>& turns, std::stop_token stop) override;

    // The speaker count the diarizer is told for a meeting labelled by `run`:
    // from the meeting's expected number of speakers (meeting.json) and how
    // many of the run's tracks were diarized. Throws when meeting.json
    // cannot be read.
    static std::optional<SpeakerCountHint> speakerHint(const DiarizationRun& run,
                                                       const std::filesystem::path& session,
                                                       const SessionManifest& manifest, const SystemEnv& env);

    // Deletes the leftover render folders in `folder`: real folders (never a
    // link or a file) named `renderPrefix` and a valid token, last modified
    // more than `staleRenderSeconds` before `now`, visited in name order and
    // at most `rendersPerSweep` of them, each with `removeTree`. Returns how
    // many were deleted; an unreadable folder gives 0. Never throws; failures
    // are logged.
    static std::int64_t removeStaleRenders(const std::filesystem::path& folder, Date now,
                                           const RemoveTree& removeTree = systemRemoveTree) noexcept;

private:
    // Deletes a render folder with `removeTree`; a missing one is fine,
    // another failure is logged. Never throws.
    static void remove(const std::filesystem::path& folder, const RemoveTree& removeTree) noexcept;

    // The checks of the meeting's labelling run against the diarizer; the
    // speaker hint of a labelled meeting, none for one never labelled.
    std::optional<SpeakerCountHint> checkedHint(const std::filesystem::path& session,
                                                const SessionManifest& manifest) const;
    // Refuses a render of the track that the free space cannot hold.
    void requireRoom(const SessionManifest& manifest, const std::string& track) const;

    std::shared_ptr<SpeakerDiarizer> diarizer_;
    std::filesystem::path temporaryDirectory_;
    std::shared_ptr<const FreeSpaceProvider> freeSpace_;
    std::map<std::string, std::string> expectedConfiguration_;
    std::reference_wrapper<const SystemEnv> env_;
    RemoveTree removeTree_;
};

}  // namespace auren
