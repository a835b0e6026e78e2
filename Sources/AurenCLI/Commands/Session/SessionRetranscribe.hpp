#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCLI/Entry/RecognitionOptions.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// murmel session retranscribe <path> -o <file> [--locale <locale>] [--backend <backend>]
//
// Transcribes every saved track of a finished session again with the live
// speech engine, track by track ("Transcribing <track>…" on standard error
// before each, then its progress in tenths), decoding each to its end
// however long that takes, and writes the result as a new transcript file outside the
// session, made as an export's file is: never over an existing entry, mode
// 0600. The session folder is only read: the new transcript is no revision
// of it. The folder is a path, or a session ID looked up in the default
// sessions folder. A taken output name, a session still being written, or
// one whose audio needs attention is refused before anything is
// transcribed. The file is written once, at the end, so a failure or an
// interrupt leaves none. Installs no interrupt handling; takes no lock.
class SessionRetranscribe final : public Command {
public:
    static constexpr const char* name = "retranscribe";
    static constexpr const char* abstract = "Reprocess finalized archive chunks into a new JSON transcript.";
    static constexpr const char* discussion =
        "Without --locale, the session is transcribed in the locale it was recorded with.";

    static constexpr const char* activeRefusal = "Stop recording/processing before reprocessing this archive.";
    static constexpr const char* attentionRefusal =
        "Inspect the archive first; missing, damaged, or unindexed audio needs attention.";

    // The distinct tracks of the manifest's chunks, in ascending order.
    static std::vector<std::string> tracks(const SessionManifest& manifest);

    // What the new transcript holds besides its segments.
    struct Made {
        std::string id;  // a new random UUID's text
        Date createdAt{};
        std::filesystem::path session;
        std::string locale;
        SpeechBackend backend = SpeechBackend::speech;
    };
    // The transcript of the segments of every track, in the order the tracks
    // were transcribed, sorted by start; segments starting together keep that
    // order (a stable sort).
    static Transcript transcript(const Made& made, std::vector<TranscriptSegment> segments);

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    std::string path_;
    std::string output_;
    RecognitionOptions recognition_;
};

}  // namespace auren
