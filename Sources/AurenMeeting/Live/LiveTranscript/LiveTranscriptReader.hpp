#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/MeetingMode.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"

namespace auren {

// Follows a meeting from its session folder alone, while it is recorded and
// after it was saved, without ever talking to the recorder: finalized phrases
// from the journal (events.jsonl), the volatile text (live.json), the meeting
// mode (meeting.json), the live corrections (live-hints.json) and, once there
// is one, the saved transcript with the call's echo mask once the echo check
// has stored one.
//
// A plain value: callers copy it, `read` with the copy away from the
// interface thread and keep the updated copy. Each `read` takes only the
// journal bytes added since the one before. It never fails: a file problem
// leaves its field as it was (or empty) and the next `read` tries again.
// `revision` stands for `finals` and `echoMask`: it grows whenever they are
// replaced, cleared or grow, and only then.
class LiveTranscriptReader {
public:
    // The most journal segments kept in `finals` (the newest ones).
    static constexpr std::size_t maxSegments = 1000;
    // The most journal bytes taken by one `read`: a longer stretch of new
    // bytes is read from its last 32 MiB on.
    static constexpr std::uint64_t maxJournalBytes = 33'554'432;

    // Reads through the file steps of `env`, which must outlive the reader
    // and its copies.
    LiveTranscriptReader(std::filesystem::path session, const SystemEnv& env);

    // Brings the fields up to date. `includeVolatile` reads live.json
    // (otherwise `volatileSegments` is emptied); `preferSaved` lets a saved
    // transcript, once there is one, take the journal's place (and shows no
    // live corrections over it); without it a saved transcript held is
    // dropped and the journal read again from its start. The echo mask is
    // read again only when echo/mask.json changed, and held only with a
    // saved transcript (while recording there is none).
    void read(bool includeVolatile, bool preferSaved);

    // The segment of one journal event of kind "transcriptFinalized" with a
    // text that is not blank; nothing for any other event.
    static std::optional<TranscriptSegment> segment(const ArchiveEvent& event);

    const std::filesystem::path& session() const noexcept { return session_; }
    const std::vector<TranscriptSegment>& finals() const noexcept { return finals_; }
    std::int64_t revision() const noexcept { return revision_; }
    const std::map<std::string, std::vector<TranscriptSegment>>& volatileSegments() const noexcept {
        return volatile_;
    }
    const std::optional<MeetingMode>& mode() const noexcept { return mode_; }
    const std::vector<LiveHint>& hints() const noexcept { return hints_; }
    // The microphone's echo mask that fits the session's audio, for
    // LiveTranscript::paragraphs.
    const std::optional<AcousticEchoMask>& echoMask() const noexcept { return echoMask_; }

private:
    // True when a saved transcript now backs `finals`.
    bool readSavedTranscript();
    void readJournal();
    // Reads the echo mask again when echo/mask.json is another file than
    // the one read last (or is gone).
    void readEchoMask();
    // Takes the complete lines of `bytes` (each ended by a newline), the
    // first one left out when `dropFirst`.
    void takeLines(std::string_view bytes, bool dropFirst);

    std::filesystem::path session_;
    std::reference_wrapper<const SystemEnv> env_;
    std::vector<TranscriptSegment> finals_;
    std::int64_t revision_ = 0;
    std::map<std::string, std::vector<TranscriptSegment>> volatile_;
    std::optional<MeetingMode> mode_;
    std::vector<LiveHint> hints_;
    std::uint64_t offset_ = 0;  // how far events.jsonl has been read
    std::string partial_;       // the bytes after the last newline read: an incomplete line
    std::optional<std::string> savedTranscriptID_;
    std::optional<AcousticEchoMask> echoMask_;
    std::string echoRecordStamp_;  // of echo/mask.json when the mask was read; empty for none
};

}  // namespace auren
