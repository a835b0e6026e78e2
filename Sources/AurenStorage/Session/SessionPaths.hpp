#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace auren {

// Where every file of a session folder lives. A session folder is named
// "<session ID>.auren", the session ID being a UUID's canonical upper-case
// text. These are pure functions: they never touch the file system and insert
// the identifiers, track names and extensions they are given verbatim,
// without checking them.
namespace SessionPaths {

inline constexpr std::string_view folderExtension = "auren";

// "<id>.auren".
std::string folderName(const std::string& id);
// `root`/"<id>.auren"; the ID is not checked.
std::filesystem::path folder(const std::string& id, const std::filesystem::path& root);

// "recorder-<id>.log": the recorder's log of a session, kept in a log folder.
std::string recorderLogName(const std::string& id);
// `logDirectory`/"recorder-<id>.log"; the ID is not checked.
std::filesystem::path recorderLog(const std::string& id, const std::filesystem::path& logDirectory);

// True for a name longer than ".auren" that ends in ".auren" (case counts).
bool isSessionFolderName(std::string_view name);
// The test listings of a sessions root use: hidden names never count.
bool isListedSessionFolderName(std::string_view name);
// The name without a trailing ".auren"; other names come back unchanged.
std::string stem(std::string_view folderName);
// The session ID a folder name spells: the stem must be a UUID written
// exactly in its canonical upper-case form.
std::optional<std::string> parse(std::string_view folderName);

using Path = std::filesystem::path;

Path manifest(const Path& session);            // manifest.json
Path events(const Path& session);              // events.jsonl
Path audioDeleted(const Path& session);        // audio-deleted.json
Path meetingInfo(const Path& session);         // meeting.json
Path vocabulary(const Path& session);          // vocabulary.json
Path status(const Path& session);              // status.json
Path liveText(const Path& session);            // live.json
Path liveHints(const Path& session);           // live-hints.json
Path controlDirectory(const Path& session);    // control/
Path postprocess(const Path& session);         // postprocess.json
Path summary(const Path& session);             // summary.json
Path transcripts(const Path& session);         // transcripts/
Path transcript(const std::string& id, const Path& session);  // transcripts/<id>.json
Path transcriptPointer(const Path& session);   // transcripts/current.json
Path pendingTranscript(const Path& session);   // transcripts/current.pending
Path exports(const Path& session);             // exports/
Path exportFile(const std::string& ext, const Path& session);  // exports/transcript.<ext>
Path generatedExports(const Path& session);    // exports/.generated.json
Path runs(const Path& session);                // speakers/runs/
Path run(const std::string& id, const Path& session);  // speakers/runs/<id>.json
Path head(const Path& session);                // speakers/head.json
Path edits(const Path& session);               // speakers/edits.jsonl
Path tornEditsBackup(const Path& session);     // speakers/edits.torn-<new UUID>.jsonl, fresh on every call
Path voiceDirectory(const Path& session);      // speakers/voice/
Path voiceData(const std::string& id, const Path& session);  // speakers/voice/<id>.json
Path recognitionDirectory(const Path& session);  // speakers/recognition/
Path recognition(const std::string& id, const Path& session);  // speakers/recognition/<id>.json
Path echoDirectory(const Path& session);       // echo/
Path echoMask(const Path& session);            // echo/mask.json
Path derived(const Path& session);             // derived/
Path render(const std::string& track, const Path& session);  // derived/<track>-16k.caf

}  // namespace SessionPaths

}  // namespace auren
