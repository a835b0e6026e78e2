#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenContent/Reading/ReadingScript.hpp"
#include "AurenSynthesis/AudioBook/AudioBookMetadata.hpp"

// The plan of a reading as plain text, printed instead of rendering it: the
// title, author, language, voice, output file and chapters, a blank line and
// the whole text that would be spoken, every line cleaned to show on one
// terminal line (WebArticle::sanitized). Nothing is written to disk.
namespace auren::ReadingPreview {

// What the printed plan names.
struct PrintRequest {
    ReadingScript script;
    AudioBookMetadata metadata;
    // The voice's display name and identifier.
    std::string voiceName;
    std::string voiceID;
    // The --output text as typed, none when not given.
    std::optional<std::string> output;
    // The output file's name.
    std::string fileName;
    // The reading's key.
    std::string identity;
    // The Readings folder.
    std::string readingsRoot;
};

// `text` with the voice as "<name> (<identifier>)" and the path the audio
// would get (ReadingOutput::previewPath); fails only as that does
// ("--output must be a .m4a file path or an existing directory: <path>").
std::string printed(const PrintRequest& request);

// The plan's lines joined by line feeds, without a final one: "Title: " (or
// "Title: -"), "Author: " (left out without an author), "Language: " (or
// "Language: unknown"), "Voice: ", "File: ", "Chapters: " the chapter titles
// joined by " | " (or "Chapters: none"), an empty line, then the script's
// text line by line.
std::string text(const ReadingScript& script, const AudioBookMetadata& metadata, const std::string& voice,
                 const std::string& fileName);

// The chapter titles the audio book will carry when the script is cut into
// parts of `maxPartUTF16Units` (AudioBookChapterPlan::titles).
std::vector<std::string> chapters(const ReadingScript& script, const AudioBookMetadata& metadata,
                                  std::int64_t maxPartUTF16Units);

}  // namespace auren::ReadingPreview
