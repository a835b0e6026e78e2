#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryRecord.hpp"
#include "AurenSpeakers/Export/ExportDocument.hpp"

namespace auren {

// What a summary was made from: the transcript revision and a SHA-256 digest
// (64 lower-case hexadecimal digits) of the speaker names and lines its
// prompt shows. A stored summary is current exactly while its transcript id
// and names digest equal the meeting's key, so it goes stale with a new
// transcript revision and whenever a name its prompt showed changes.
struct MeetingSummaryKey {
    std::string transcriptID;
    std::string namesDigest;

    MeetingSummaryKey() = default;
    MeetingSummaryKey(std::string transcriptID, std::string namesDigest)
        : transcriptID(std::move(transcriptID)), namesDigest(std::move(namesDigest)) {}
    // The key of the summary inputs the document gives with the user's own
    // name `selfName` (MeetingSummarySource::promptSpeakers).
    MeetingSummaryKey(const ExportDocument& document, const std::string& selfName);

    // The document a summary and its key are made from: the session's
    // speaker snapshot's, with the newest transcript and no speakers when the
    // transcript changed after labelling. `profileNames` and
    // `applyRecognition` go to the snapshot's loader. Names and lines do not
    // depend on the time zone. Every file is read through `env`. The first
    // read error passes through, a newer version's (unavailable) unchanged.
    static ExportDocument document(const std::filesystem::path& session,
                                   const std::map<std::string, std::string>& profileNames, bool applyRecognition,
                                   const SystemEnv& env);

    // The key of the session as it is on disk: that of its document (above).
    static MeetingSummaryKey loadChecked(const std::filesystem::path& session,
                                         const std::map<std::string, std::string>& profileNames,
                                         bool applyRecognition, const std::string& selfName, const SystemEnv& env);
    // loadChecked, with any error giving nothing.
    static std::optional<MeetingSummaryKey> load(const std::filesystem::path& session,
                                                 const std::map<std::string, std::string>& profileNames,
                                                 bool applyRecognition, const std::string& selfName,
                                                 const SystemEnv& env);

    // Whether the record was made from this key; a record without a names
    // digest never is.
    bool isCurrent(const std::optional<MeetingSummaryRecord>& record) const;

    // "<transcript id>|<names digest>".
    std::string text() const { return transcriptID + "|" + namesDigest; }

    bool operator==(const MeetingSummaryKey&) const = default;
};

}  // namespace auren
