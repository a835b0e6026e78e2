#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "AurenContent/Reading/ReadableDocument.hpp"
#include "AurenContent/Web/WebURL.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// What `murmel read` names as its source and the first step of its run: a
// web address kept for later, standard input or a document file read now.
namespace ReadSource {

// A source read before the reading is made.
struct LoadedDocument {
    ReadableDocument document;
    // Names the file and the audio when neither --title nor the document
    // gives a usable title: a file's name without its extension, a web
    // article's host; none for standard input.
    std::optional<std::string> fallbackName{};
};

// A file or standard input already read, or an https address read later
// inside the interruptible work.
using PendingSource = std::variant<LoadedDocument, WebURL>;

// The web address a source names, or none when it is no web address
// ("https://" in any case starts one). Throws AurenError::invalidInput
// "Only https:// addresses can be read. Try the https:// form of
// <source>." for an "http://" source (any case), and "Not a valid web
// address: <source>" for an https source that holds white space or a
// control character or has no host.
std::optional<WebURL> webAddress(std::string_view source);

// What the source step is given.
struct Request {
    // The positional argument as typed.
    std::string source;
    bool resume = false;
    bool hasOutput = false;
    // Reads standard input for "-" (readText with no arguments).
    std::function<std::string()> readInput;
};

// The source step, in order: the web address test; --resume without
// --output refused ("--resume needs --output: …") before anything is read;
// a web address kept; "-" read from standard input as plain text; any
// other source a file path (commandPath: "~" expanded, made absolute and
// standardized) refused with "Reading source does not exist: <path>" when
// nothing is there, else read by DocumentLoader with its name without the
// extension as the fallback name.
PendingSource pending(const SystemEnv& env, const Request& request);

// The refusal of --resume without --output.
inline constexpr std::string_view resumeNeedsOutput =
    "--resume needs --output: the same .m4a path or directory as before, or the Readings folder of a reading made "
    "without --output.";

}  // namespace ReadSource

}  // namespace auren
