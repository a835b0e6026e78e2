/*
 * Builds the names and paths of a session's folder, log and files by joining text, and turns
 * folder names back into session IDs. Paths inside a subfolder mostly start from that subfolder's
 * own function, so moving such a folder means changing one line; those under "speakers" spell that
 * part out themselves. Going back from a name is stricter than building one: parse() checks the
 * ID, folderName() does not.
 */
#include "AurenStorage/Session/SessionPaths.hpp"


#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/FolderChain.hpp"

namespace auren::SessionPaths {

namespace {

// Must stay "." followed by folderExtension, and agree with the ending
// AtomicFile::isSessionFolderName tests, since parse() relies on that test before stem() cuts this
// suffix off.
constexpr std::string_view suffix = ".auren";

}  // namespace

std::string folderName(const std::string& id) { return id + std::string(suffix); }

std::filesystem::path folder(const std::string& id, const std::filesystem::path& root) {
    return root / folderName(id);
}

std::string recorderLogName(const std::string& id) { return "recorder-" + id + ".log"; }

std::filesystem::path recorderLog(const std::string& id, const std::filesystem::path& logDirectory) {
    return logDirectory / recorderLogName(id);
}

bool isSessionFolderName(std::string_view name) { return AtomicFile::isSessionFolderName(name); }

// The dot test is needed on its own: ".x.auren" has the right ending and is long enough, yet is
// hidden.
bool isListedSessionFolderName(std::string_view name) {
    return !name.starts_with('.') && isSessionFolderName(name);
}

// Cuts one suffix at most: "a.auren.auren" becomes "a.auren", and a bare ".auren" becomes empty
// text.
std::string stem(std::string_view folderName) {
    if (folderName.ends_with(suffix)) folderName.remove_suffix(suffix.size());
    return std::string(folderName);
}

std::optional<std::string> parse(std::string_view folderName) {
    if (!isSessionFolderName(folderName)) return std::nullopt;
    const std::string id = stem(folderName);
    const auto uuid = UUID::parse(id);
    // Comparing with the canonical text gives each session ID exactly one folder name; a
    // lower-case UUID is turned away here even if it parses.
    if (!uuid || uuid->uuidString() != id) return std::nullopt;
    return id;
}

Path manifest(const Path& session) { return session / "manifest.json"; }
Path events(const Path& session) { return session / "events.jsonl"; }
Path audioDeleted(const Path& session) { return session / "audio-deleted.json"; }
Path meetingInfo(const Path& session) { return session / "meeting.json"; }
Path vocabulary(const Path& session) { return session / "vocabulary.json"; }
Path status(const Path& session) { return session / "status.json"; }
Path liveText(const Path& session) { return session / "live.json"; }
Path liveHints(const Path& session) { return session / "live-hints.json"; }
Path controlDirectory(const Path& session) { return session / "control"; }
Path postprocess(const Path& session) { return session / "postprocess.json"; }
Path summary(const Path& session) { return session / "summary.json"; }
Path transcripts(const Path& session) { return session / "transcripts"; }
// The ID must not begin with "/": joining an absolute path with operator/ drops the session folder
// from the result.
Path transcript(const std::string& id, const Path& session) { return transcripts(session) / (id + ".json"); }
// Shares its folder with the transcripts, so "current" cannot serve as a transcript ID:
// transcript("current", session) is this same path.
Path transcriptPointer(const Path& session) { return transcripts(session) / "current.json"; }
Path pendingTranscript(const Path& session) { return transcripts(session) / "current.pending"; }
Path exports(const Path& session) { return session / "exports"; }
// Takes the extension without its dot: "txt" gives "transcript.txt".
Path exportFile(const std::string& ext, const Path& session) { return exports(session) / ("transcript." + ext); }
Path generatedExports(const Path& session) { return exports(session) / ".generated.json"; }
Path runs(const Path& session) { return session / "speakers" / "runs"; }
Path run(const std::string& id, const Path& session) { return runs(session) / (id + ".json"); }
Path head(const Path& session) { return session / "speakers" / "head.json"; }
Path edits(const Path& session) { return session / "speakers" / "edits.jsonl"; }
// Callers that need the backup again must keep the returned path, as a second call names a
// different file.
Path tornEditsBackup(const Path& session) {
    return session / "speakers" / ("edits.torn-" + newUUIDString() + ".jsonl");
}
Path voiceDirectory(const Path& session) { return session / "speakers" / "voice"; }
Path voiceData(const std::string& id, const Path& session) { return voiceDirectory(session) / (id + ".json"); }
Path recognitionDirectory(const Path& session) { return session / "speakers" / "recognition"; }
Path recognition(const std::string& id, const Path& session) {
    return recognitionDirectory(session) / (id + ".json");
}
Path echoDirectory(const Path& session) { return session / "echo"; }
Path echoMask(const Path& session) { return echoDirectory(session) / "mask.json"; }
Path derived(const Path& session) { return session / "derived"; }
Path render(const std::string& track, const Path& session) { return derived(session) / (track + "-16k.caf"); }

}  // namespace auren::SessionPaths
