/*
 * Wraps a SentencePiece processor: load builds one from a model file, and encode and decode then
 * pass text and ids through it, turning a failed status into an AurenError that carries the
 * library's reason.
 */
#include "AurenPocket/Engine/PocketTokenizer.hpp"

#include <sentencepiece_processor.h>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

// The constructor, moves and destructor are defined here because the header only forward-declares
// the processor, and unique_ptr needs the complete type to delete it. A moved-from tokenizer holds
// a null processor, so it may only be assigned to or destroyed.
PocketTokenizer::PocketTokenizer() : processor_(std::make_unique<sentencepiece::SentencePieceProcessor>()) {}
PocketTokenizer::PocketTokenizer(PocketTokenizer&&) noexcept = default;
PocketTokenizer& PocketTokenizer::operator=(PocketTokenizer&&) noexcept = default;
PocketTokenizer::~PocketTokenizer() = default;

PocketTokenizer PocketTokenizer::load(const std::filesystem::path& path) {
    PocketTokenizer tokenizer;
    const sentencepiece::util::Status status = tokenizer.processor_->Load(path.string());
    if (!status.ok()) {
        throw AurenError::unavailable("The natural voices' tokenizer " + path.filename().string() +
                                      " could not be loaded (" + status.ToString() +
                                      "). Reinstall the natural voices with murmel setup --natural-voices.");
    }
    return tokenizer;
}

std::vector<std::int32_t> PocketTokenizer::encode(const std::string& text) const {
    std::vector<int> ids;
    const sentencepiece::util::Status status = processor_->Encode(text, &ids);
    if (!status.ok()) {
        throw AurenError::invalidInput("The natural voices' tokenizer could not read the text (" + status.ToString() +
                                       ").");
    }
    // SentencePiece fills plain ints; the result is copied into the fixed-width type that callers
    // use.
    return {ids.begin(), ids.end()};
}

std::string PocketTokenizer::decode(const std::vector<std::int32_t>& ids) const {
    std::string text;
    const sentencepiece::util::Status status = processor_->Decode(std::vector<int>(ids.begin(), ids.end()), &text);
    if (!status.ok()) {
        throw AurenError::invalidInput("The natural voices' tokenizer could not read the token ids (" +
                                       status.ToString() + ").");
    }
    return text;
}

std::size_t PocketTokenizer::vocabularySize() const {
    const int size = processor_->GetPieceSize();
    // A negative size would wrap to a huge std::size_t, so anything below one becomes 0.
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

}  // namespace auren
