#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Concurrency/ModelRace.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// Turns dictated or typed text into written prose with a language model,
// part by part, keeping the speaker's words: a part whose reply comes late,
// fails, is empty, leaves out too much or adds words keeps its own text and
// records why. A text in which no reply was accepted comes back unchanged.
class TextTidier {
public:
    // One stretch of the input handed to the model: from its first word's
    // first character to its last word's last, and the blank space after it.
    struct Piece {
        std::string text;
        std::string separator;  // empty for the last piece
        bool operator==(const Piece&) const = default;
    };

    // The outcome of one piece.
    struct Part {
        std::string original;
        std::string text;  // the accepted reply, or the piece text
        std::string separator;
        std::optional<std::string> kept;  // why the piece text stands; absent when accepted
        bool operator==(const Part&) const = default;
    };

    struct Result {
        std::string text;
        std::vector<Part> parts;

        // Each part's text and separator (but the last part's), between the
        // input's leading and trailing blank space.
        static Result joining(std::vector<Part> parts, std::string_view leading, std::string_view trailing);
        // True when every part kept its text, or there are none.
        bool nothingTidied() const;
        bool operator==(const Result&) const = default;
    };

    using Progress = std::function<void(int finished, int count)>;

    // Values of `partWords` below 1 are raised to 1.
    TextTidier(int partWords, std::chrono::nanoseconds timeout, ModelFunction model);

    int partWords;
    std::chrono::nanoseconds timeout;  // per part
    const ModelFunction model;

    // Tidies the parts one after another, reporting progress between them.
    // Throws CancellationError when `token` is stopped (checked before each
    // part and before the last report); model failures never escape.
    Result tidy(std::string_view text, const Progress& progress, std::stop_token token = {}) const;

    // The instructions sent with every part (973 characters).
    static const std::string instructions;
    // "Text:", a line feed, then the text.
    static std::string prompt(std::string_view text);

    // Cuts a text into pieces of at most `maximumWords` words, ending each at
    // the best break (paragraph, line, sentence end) in the last two thirds
    // of its window.
    static std::vector<Piece> pieces(std::string_view text, int maximumWords);
    static std::vector<std::string> parts(std::string_view text, int maximumWords);

    // Removes reasoning blocks, a code fence, an echoed "Text:" label and
    // trailing spaces, and turns star and bullet list items into "- ".
    static std::string cleanedReply(std::string_view reply, std::string_view original);

    // Why a cleaned reply is refused, or nothing to accept it: too many
    // words left out or added, or the part's facts not kept (TidyFacts).
    static std::optional<std::string> verdict(std::string_view original, std::string_view edited);

private:
    Part tidyPart(const Piece& piece, std::string_view lineBreak, std::stop_token token) const;
};

void to_json(nlohmann::json& j, const TextTidier::Piece& value);
void fromJSON(const JSONReader& reader, TextTidier::Piece& value);
// "kept" only when present.
void to_json(nlohmann::json& j, const TextTidier::Part& value);
void fromJSON(const JSONReader& reader, TextTidier::Part& value);
// {"parts": [...], "text": ...}
void to_json(nlohmann::json& j, const TextTidier::Result& value);
void fromJSON(const JSONReader& reader, TextTidier::Result& value);

}  // namespace auren
