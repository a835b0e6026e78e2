#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sentencepiece {
class SentencePieceProcessor;
}

namespace auren {

// The engine's text step: a pack's SentencePiece model turns text into the
// token ids that index the engine's text embeddings.
class PocketTokenizer {
public:
    // Loads a SentencePiece model file; a missing or damaged file is an
    // `AurenError::unavailable` that names the repairing command.
    static PocketTokenizer load(const std::filesystem::path& path);

    PocketTokenizer(PocketTokenizer&&) noexcept;
    PocketTokenizer& operator=(PocketTokenizer&&) noexcept;
    ~PocketTokenizer();

    // The token ids of `text`, without beginning or end markers; empty text
    // gives none.
    std::vector<std::int32_t> encode(const std::string& text) const;
    // The text of token ids (for tests and diagnostics).
    std::string decode(const std::vector<std::int32_t>& ids) const;
    // How many ids the model knows: every id `encode` gives is below it.
    std::size_t vocabularySize() const;

private:
    PocketTokenizer();
    std::unique_ptr<sentencepiece::SentencePieceProcessor> processor_;
};

}  // namespace auren
