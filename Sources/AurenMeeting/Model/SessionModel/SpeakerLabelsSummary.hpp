#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Transcript/Transcript.hpp"

namespace auren {

// What a meeting's list row shows of its speaker labels, kept beside them
// (speakers/labels.json) so that a list need not load the head run and its
// transcript again: the head run's id, session, transcript and creation time,
// whether the run's spans fit that transcript, and the stamps of the two
// files the verdict was drawn from. Written whenever the head moves; trusted
// only while it names the head's run and both files still carry their
// stamps, so a summary left behind by an older head, a copied folder or a
// file changed since tells nothing and the reader looks at the files again.
struct SpeakerLabelsSummary {
    static constexpr std::int64_t currentVersion = 1;
    // The largest summary that is read.
    static constexpr std::int64_t byteLimit = 65'536;

    std::int64_t schemaVersion = currentVersion;
    std::string sessionID;
    std::string runID;
    std::string transcriptID;
    Date runCreatedAt{};
    // Why the run's labels do not fit its transcript (SpeakerSessionSnapshot's
    // run problem); none when they do.
    std::optional<std::string> problem;
    // fileStamp of speakers/runs/<runID>.json and transcripts/<transcriptID>.json.
    std::string runStamp;
    std::string transcriptStamp;

    bool operator==(const SpeakerLabelsSummary&) const = default;

    static std::filesystem::path file(const std::filesystem::path& session);

    // "<inode>:<size>:<modified s.ns>:<changed s.ns>" of the entry at `file`
    // (a link is not followed); nothing when it cannot be looked at.
    static std::optional<std::string> fileStamp(const std::filesystem::path& file);

    // Writes the summary of the head run `run`, whose files are stored, after
    // the head was moved to it (the caller holds the speaker lock).
    // `transcript` is the run's own revision when the caller holds it (else
    // it is read). Never throws: a summary that cannot be made or written is
    // logged and left out, and readers then look at the labels themselves.
    static void publish(const DiarizationRun& run, const Transcript* transcript,
                        const std::filesystem::path& session, const SystemEnv& env);

    // The stored summary when it was made for the head run `runID` of the
    // session `sessionID` and both its files are unchanged since; nothing
    // otherwise (missing, damaged, newer, stale). Never throws.
    static std::optional<SpeakerLabelsSummary> current(const std::filesystem::path& session,
                                                       const std::string& sessionID, const std::string& runID,
                                                       const SystemEnv& env);
};

void to_json(nlohmann::json& j, const SpeakerLabelsSummary& value);
void fromJSON(const JSONReader& reader, SpeakerLabelsSummary& value);
void readJSONMembers(JSONMembers& members, SpeakerLabelsSummary& value);

}  // namespace auren
