/*
 * Ties a summary to the exact input it was made from. document reads the session and drops labels
 * that no longer fit its transcript, the constructor digests what the prompt would show of that
 * document, and isCurrent compares the result with a stored record. loadChecked joins the first
 * two steps and lets errors through, while load turns them into nothing.
 */
#include "AurenMeeting/Model/SessionModel/MeetingSummaryKey.hpp"

#include <exception>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingPromptSpeakers.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

// The digested text is the lines, then \x1E, then the people parted by \x1F. Ann saying "Hi" and
// Bo saying "Yes" give "Ann: Hi", a line break, "Bo: Yes", \x1E, "Ann", \x1F, "Bo". Stored digests
// are compared with this one, so any change to the layout makes existing summaries stale.
MeetingSummaryKey::MeetingSummaryKey(const ExportDocument& document, const std::string& selfName)
    : transcriptID(document.transcript.id) {
    const MeetingPromptSpeakers speakers = MeetingSummarySource::promptSpeakers(document, selfName);
    std::string text;
    for (std::size_t i = 0; i < speakers.lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += speakers.lines[i].speaker;
        text += ": ";
        text += speakers.lines[i].text;
    }
    // Written even when there are no people, so the last line's text cannot run into the first
    // name.
    text += '\x1E';
    for (std::size_t i = 0; i < speakers.people.size(); ++i) {
        if (i > 0) text += '\x1F';
        text += speakers.people[i];
    }
    namesDigest = SHA256::hex(text);
}

ExportDocument MeetingSummaryKey::document(const std::filesystem::path& session,
                                          const std::map<std::string, std::string>& profileNames,
                                          bool applyRecognition, const SystemEnv& env) {
    // Scans key meeting after meeting: the load stays on the calling thread.
    const SpeakerSessionSnapshot snapshot =
        SpeakerSessionSnapshot::loadHere(session, profileNames, applyRecognition, env);
    // The key is made of the speaker blocks' names and texts, which no time
    // zone changes; the export files show the same blocks in the local zone.
    ExportDocument document = snapshot.exportDocument("UTC");
    // The run and projection describe the earlier transcript, so they go when it is replaced, and
    // promptSpeakers falls back to names by channel. If no current transcript id is found, the
    // snapshot's document stays as it was.
    if (snapshot.transcriptChanged) {
        if (const std::optional<std::string> current = SessionArchive::currentTranscriptID(session, env)) {
            document.transcript = SessionFiles::transcript(*current, session, env);
            document.run.reset();
            document.projection.reset();
        }
    }
    return document;
}

MeetingSummaryKey MeetingSummaryKey::loadChecked(const std::filesystem::path& session,
                                                 const std::map<std::string, std::string>& profileNames,
                                                 bool applyRecognition, const std::string& selfName,
                                                 const SystemEnv& env) {
    return MeetingSummaryKey(document(session, profileNames, applyRecognition, env), selfName);
}

std::optional<MeetingSummaryKey> MeetingSummaryKey::load(const std::filesystem::path& session,
                                                         const std::map<std::string, std::string>& profileNames,
                                                         bool applyRecognition, const std::string& selfName,
                                                         const SystemEnv& env) {
    try {
        return loadChecked(session, profileNames, applyRecognition, selfName, env);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The digest is tested for presence before it is read. Model and language play no part, so a
// summary stays current whichever model wrote it.
bool MeetingSummaryKey::isCurrent(const std::optional<MeetingSummaryRecord>& record) const {
    return record && record->transcriptID == transcriptID && record->namesDigest &&
           *record->namesDigest == namesDigest;
}

}  // namespace auren
