/*
 * Keeps a meeting's transcript current by polling its session folder. Each read refreshes the
 * meeting mode, volatile text and hints, then fills finals_ from one of two sources: new bytes of
 * the journal, or a saved transcript that replaces them. savedTranscriptID_ records which source
 * finals_ holds, and the echo mask is kept just while that ID is set. offset_ and partial_ carry
 * the journal position from one read to the next, so they must change together with finals_.
 * Failed file reads are swallowed and leave state from which the next read can try again.
 */
#include "AurenMeeting/Live/LiveTranscript/LiveTranscriptReader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <cmath>
#include <exception>
#include <string_view>
#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Session/TrackName.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintStore.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveTextFile.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

constexpr std::int64_t meetingInfoByteLimit = 1'048'576;

// A decimal floating-point number, the whole text; nothing otherwise.
std::optional<double> number(const std::map<std::string, std::string>& details, const std::string& key) {
    const auto found = details.find(key);
    if (found == details.end()) return std::nullopt;
    std::string_view text = found->second;
    // from_chars does not accept a leading plus sign, so one is removed first.
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters: "1.5s" parses as 1.5 but stops before the "s", so
    // it gives nothing.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// from_chars also accepts "inf" and "nan", so a time that parsed may still not be finite.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

// What tells one echo/mask.json from another (it is replaced, never written
// in place): device, inode, size and change time; empty when it is absent.
std::string liveEchoRecordStamp(const std::filesystem::path& record) {
    struct ::stat status {};
    if (::stat(record.c_str(), &status) != 0) return {};
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" +
           std::to_string(status.st_size) + ":" + std::to_string(status.st_ctim.tv_sec) + "." +
           std::to_string(status.st_ctim.tv_nsec);
}

// Reads [start, start + count) of `fd`; what was read, which is shorter when
// the file ended first; nothing when a read fails.
std::optional<std::string> readRange(int fd, std::uint64_t start, std::uint64_t count) {
    std::string bytes(count, '\0');
    std::uint64_t done = 0;
    while (done < count) {
        // pread may return fewer bytes than asked for, so each pass continues at start + done. It
        // takes its own offset and ignores the descriptor's position, which readJournal has moved
        // to the end.
        const ssize_t got = ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(start + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        done += static_cast<std::uint64_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

LiveTranscriptReader::LiveTranscriptReader(std::filesystem::path session, const SystemEnv& env)
    : session_(std::move(session)), env_(env) {}

void LiveTranscriptReader::read(bool includeVolatile, bool preferSaved) {
    // finals_ holds saved segments here, which must not be mixed with journal ones. Clearing the
    // offset and the partial line too makes readJournal rebuild the list from the first byte.
    if (!preferSaved && savedTranscriptID_) {
        savedTranscriptID_.reset();
        finals_.clear();
        offset_ = 0;
        partial_.clear();
        ++revision_;
    }
    // Once read, the mode is kept and the file is not opened again.
    if (!mode_) {
        try {
            mode_ = AtomicFile::readJSON<MeetingInfo>(SessionPaths::meetingInfo(session_), meetingInfoByteLimit, env_)
                        .mode;
        } catch (const std::exception&) {
            // Tried again next time.
        }
    }
    // Emptied before the file is tried, so text from an earlier read never lingers when there is
    // no live text now.
    volatile_.clear();
    if (includeVolatile) {
        if (auto live = LiveTextFile::read(session_, env_)) volatile_ = std::move(live->volatileSegments);
    }
    try {
        hints_ = LiveHintStore::read(session_, env_).hints;
    } catch (const std::exception&) {
        // The hints shown stay as they were.
    }
    if (preferSaved) {
        // If a saved transcript is already held but cannot be checked this time, it stays. Reading
        // the journal then would append phrases to the saved segments.
        if (!readSavedTranscript() && !savedTranscriptID_) readJournal();
    } else {
        readJournal();
    }
    if (savedTranscriptID_) {
        readEchoMask();
    } else if (echoMask_ || !echoRecordStamp_.empty()) {
        echoMask_.reset();
        echoRecordStamp_.clear();
        ++revision_;
    }
}

void LiveTranscriptReader::readEchoMask() {
    const std::filesystem::path record = EchoMaskStore::recordURL(session_);
    std::string stamp = liveEchoRecordStamp(record);
    // An absent record has an empty stamp, as does a new reader, so a meeting without a mask costs
    // one stat call per read.
    if (stamp == echoRecordStamp_) return;
    std::optional<AcousticEchoMask> mask;
    if (!stamp.empty()) {
        try {
            mask = EchoMaskStore::usableWithIdentity(session_, SessionArchive::readManifest(session_, env_), env_).mask;
        } catch (const std::exception&) {
            // The stamp is not stored on this path, so the next read still sees a difference.
            return;  // tried again next time
        }
    }
    echoRecordStamp_ = std::move(stamp);
    // A record can be replaced by one with an equal mask; the new stamp is kept, but the revision
    // stays because nothing shown changed.
    if (mask == echoMask_) return;
    echoMask_ = std::move(mask);
    ++revision_;
}

bool LiveTranscriptReader::readSavedTranscript() {
    std::optional<std::string> id;
    try {
        id = SessionArchive::currentTranscriptID(session_, env_);
    } catch (const std::exception&) {
        return false;
    }
    if (!id) return false;
    // read has just loaded the hints; they are dropped here because they are not shown over a
    // saved transcript.
    hints_.clear();
    if (id == savedTranscriptID_) return true;
    try {
        // Assigned only once loading succeeded; a failure leaves both finals_ and the held ID as
        // they were.
        finals_ = SessionFiles::transcript(*id, session_, env_).segments;
    } catch (const std::exception&) {
        return false;
    }
    savedTranscriptID_ = std::move(id);
    ++revision_;
    return true;
}

void LiveTranscriptReader::readJournal() {
    std::optional<UniqueFD> file;
    try {
        file = AtomicFile::openForReading(SessionPaths::events(session_), env_);
    } catch (const std::exception&) {
        // The journal is tried again on the next read; what is shown stays.
        return;
    }
    if (!file) return;
    const off_t end = ::lseek(file->get(), 0, SEEK_END);
    if (end < 0) return;
    const auto size = static_cast<std::uint64_t>(end);
    if (size < offset_) {
        // Replaced or cut: everything read from it goes.
        offset_ = 0;
        partial_.clear();
        finals_.clear();
        ++revision_;
        if (size == 0) return;
    } else if (size == offset_) {
        return;
    }
    std::uint64_t start = offset_;
    bool dropFirst = false;
    if (size - start > maxJournalBytes) {
        // With nothing read yet and a journal of 40,000,000 bytes, reading starts at 6,445,568.
        // The partial line is dropped because the bytes after it are skipped, and joining it to
        // later ones would make a false line.
        start = size - maxJournalBytes;
        partial_.clear();
        dropFirst = true;  // it may begin in the middle of a line
    }
    auto bytes = readRange(file->get(), start, size - start);
    if (!bytes || bytes->empty()) return;
    // Advances by what was really read, so a short read is continued next time; after a failed
    // read the offset has not moved.
    offset_ = start + bytes->size();

    std::string data = std::move(partial_);
    partial_.clear();
    if (data.empty()) {
        data = std::move(*bytes);
    } else {
        data += *bytes;
    }
    bytes.reset();
    const auto lastNewline = data.rfind('\n');
    if (lastNewline == std::string::npos) {
        partial_ = std::move(data);
        return;
    }
    // For "a\nb\nc" the lines a and b are taken now and "c" waits for its newline. offset_ is
    // already past it, so partial_ holds the only copy.
    partial_ = data.substr(lastNewline + 1);
    takeLines(std::string_view(data).substr(0, lastNewline + 1), dropFirst);
}

void LiveTranscriptReader::takeLines(std::string_view bytes, bool dropFirst) {
    const std::string_view kind = MeetingEventKind::transcriptFinalized;
    // The lines that may hold a finalized phrase, found by a byte search.
    std::vector<std::string_view> candidates;
    bool first = true;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        if (std::exchange(first, false) && dropFirst) continue;
        // The kind's name may also occur inside another event's text, so a hit is only a
        // candidate; segment checks the decoded kind.
        if (::memmem(line.data(), line.size(), kind.data(), kind.size()) != nullptr) candidates.push_back(line);
    }
    // Only the newest segments are kept, so the lines are decoded from the
    // last one back until enough segments are found.
    std::vector<TranscriptSegment> found;
    for (auto line = candidates.rbegin(); line != candidates.rend() && found.size() < maxSegments; ++line) {
        std::optional<ArchiveEvent> event;
        try {
            event = AurenJSON::decode<ArchiveEvent>(*line);
        } catch (const std::exception&) {
            continue;  // damaged, torn or of another shape
        }
        if (auto segment = LiveTranscriptReader::segment(*event)) found.push_back(std::move(*segment));
    }
    if (found.empty()) return;
    // The loop stops at maxSegments, so the subtraction cannot wrap. With 990 held and 30 found,
    // 970 are kept and the 20 oldest go, which leaves 1000.
    const std::size_t keep = std::min(finals_.size(), maxSegments - found.size());
    finals_.erase(finals_.begin(), finals_.end() - static_cast<std::ptrdiff_t>(keep));
    // found runs from newest to oldest; going through it backwards restores the journal's order.
    finals_.insert(finals_.end(), std::make_move_iterator(found.rbegin()), std::make_move_iterator(found.rend()));
    ++revision_;
}

std::optional<TranscriptSegment> LiveTranscriptReader::segment(const ArchiveEvent& event) {
    if (event.kind != MeetingEventKind::transcriptFinalized) return std::nullopt;
    const auto& details = event.details;
    const auto text = details.find("text");
    if (text == details.end() || Unicode::trimmedWhitespace(text->second).empty()) return std::nullopt;
    TranscriptSegment segment;
    segment.text = text->second;
    const double start = number(details, "start").value_or(0);
    // A missing or unreadable end falls back to the start, giving a segment of no length: start
    // "4.5" alone gives 4.5 to 4.5.
    const double end = number(details, "end").value_or(start);
    segment.start = finiteOrZero(start);
    segment.end = finiteOrZero(end);
    if (const auto words = details.find("words"); words != details.end()) {
        try {
            // The words are JSON held inside a string value. If they do not decode, the segment is
            // still shown with its text and no words.
            segment.words = AurenJSON::decode<std::vector<TimedWord>>(words->second);
        } catch (const std::exception&) {
            segment.words.clear();
        }
    }
    const auto id = details.find("segmentID");
    // Without an ID of its own, a segment is named after its event's sequence number, such as
    // "event-12", so reading the journal again gives the same ID.
    segment.id = id != details.end() ? id->second : "event-" + std::to_string(event.sequence);
    const auto track = details.find("track");
    const bool system = track != details.end() && track->second == TrackName::system;
    // A missing or unknown track counts as the microphone.
    segment.track = system ? TrackName::system : TrackName::microphone;
    return segment;
}

}  // namespace auren
