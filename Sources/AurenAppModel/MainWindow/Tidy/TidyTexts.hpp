#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/TextRepair/DeepModelStatus.hpp"
#include "AurenCore/TextRepair/TextTidier.hpp"
#include "AurenDictation/Tidy/TidyCommand.hpp"
#include "AurenMeeting/Live/Launch/CommandResult.hpp"

namespace auren {

// What the Tidy Up section says, as pure functions of what it shows: the
// checks of a text before it is tidied, the notes of the parts the model
// left as they were, the status line of a finished run and the model line.
namespace TidyTexts {

// The most the tool takes, in UTF-8 bytes.
inline constexpr std::size_t maximumBytes = 1'000'000;

inline constexpr std::string_view blankText = "Paste or type a text first, or use Last Dictation.";
inline constexpr std::string_view tooLong = "The text is longer than Tidy Up takes (1 MB). Tidy it in parts.";
inline constexpr std::string_view running = "A tidy-up is running. Cancel it to tidy another text.";
inline constexpr std::string_view noDictation =
    "No dictation since Murmel started. History's Tidy Up\u2026 opens an earlier one.";
inline constexpr std::string_view cancelled = "Cancelled.";
inline constexpr std::string_view copied = "Copied the tidied text (without the struck-through words).";
inline constexpr std::string_view copyFailed = "Clipboard write failed.";
inline constexpr std::string_view startingDownload = "Starting the download\u2026";
inline constexpr std::string_view removing = "Removing\u2026";
inline constexpr std::string_view installCannotStart = "Qwen cannot be installed: the murmel tool could not start.";
inline constexpr std::string_view removeCannotStart = "Qwen cannot be removed: the murmel tool could not start.";
// The name of the engine the tool uses without the Tidy Up model.
inline constexpr std::string_view localModel = "the local model";

// Why `text` is not tidied: only white space and line breaks, or more than
// `maximumBytes` bytes (counted untrimmed); none when it may be.
std::optional<std::string> inputProblem(std::string_view text);

// The installed Tidy Up model's name: the name its install recorded, else
// (nothing recorded) the display name of the model Tidy Up installs.
std::string modelName(const std::optional<std::string>& recorded);

// The engine's name for the status lines: the installed Tidy Up model's
// name (`modelName`) for `qwen`, else the local model.
std::string engineName(TidyCommand::Engine engine, const std::optional<std::string>& recorded = std::nullopt);

// "Tidying with <engine>… A long text takes a minute or more."
std::string tidying(TidyCommand::Engine engine, const std::optional<std::string>& recorded = std::nullopt);

// One note for every part left as it was, in text order: "The text was
// left as it was: <reason>." for a text of one part, else "Part <n> of
// <count> was left as it was: <reason>.".
std::vector<std::string> partNotes(const std::vector<TextTidier::Part>& parts);

// The status line of a finished run: "Not tidied: " with the tool's last
// error line or its exit code when there is no outcome; the part notes when
// nothing was tidied; else "Tidied with <engine>." and the notes.
std::string finished(const CommandResult<TidyCommand::Outcome>& result,
                     const std::optional<std::string>& recorded = std::nullopt);

// The model line: `installing` while the pane's own installation or removal
// runs, else what `status` says of the installed model (`modelName`).
std::string modelLine(DeepModelStatus status, const std::optional<std::string>& installing,
                      const std::optional<std::string>& recorded = std::nullopt);

// The removal button's title: "Remove Qwen…" for the model Tidy Up
// installs, "Remove <name>…" for another one recorded.
std::string removeTitle(const std::optional<std::string>& recorded);

// "Checking <file name>…", the first line of an installation from a file.
std::string checkingFile(std::string_view fileName);

// The lines of a failed installation or removal.
std::string notInstalled(std::string_view reason);
std::string notRemoved(std::string_view reason);

}  // namespace TidyTexts

}  // namespace auren
