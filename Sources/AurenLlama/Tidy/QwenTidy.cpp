/*
 * Builds the fallback chat prompt and sizes the context for tidying. The file-based estimate
 * splits the text by the same partWords the tidier gets and keeps the largest need of its pieces.
 * Answer room comes from the same budget function the tidier passes on, so a change there moves
 * both.
 */
#include "AurenLlama/Tidy/QwenTidy.hpp"

#include <algorithm>
#include <vector>
#include <string>
#include <utility>

#include "AurenLlama/Tidy/LocalModelFunction.hpp"

namespace auren::QwenTidy {

LlamaPrompt chat(std::string_view instructions, std::string_view prompt) {
    return LlamaPrompt{
        "<|im_start|>system\n" + std::string(instructions) + "<|im_end|>\n<|im_start|>user\n",
        std::string(prompt),
        "<|im_end|>\n<|im_start|>assistant\n<think>\n\n</think>\n\n",
    };
}

std::int64_t budget(std::int64_t contentTokens) { return contentTokens * 3 / 2 + 256; }

std::uint32_t contextTokens(std::int64_t promptTokens, std::int64_t contentTokens,
                            std::optional<std::int64_t> trained) {
    // What a chat form of the model's own may add to this one.
    constexpr std::int64_t chatMarginTokens = 64;
    std::int64_t limit = maximumContextTokens;
    // Skipping zero or negative lengths also keeps the limit at least 1, as std::clamp requires.
    if (trained && *trained > 0) limit = std::min(limit, *trained);
    // For 1000 prompt tokens, 700 of them content: 1000 + 64 + 1306 = 2370.
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(promptTokens + chatMarginTokens + budget(contentTokens), 1, limit));
}

std::uint32_t contextTokens(const std::filesystem::path& file, std::string_view text) {
    std::vector<std::string> texts;
    for (const auto& piece : TextTidier::pieces(text, partWords)) {
        const LlamaPrompt prompt = chat(TextTidier::instructions, TextTidier::prompt(piece.text));
        // Two entries per piece, frame then content, so the loop below reads the counts in pairs.
        texts.push_back(prompt.before + prompt.after);
        texts.push_back(prompt.content);
    }
    const auto counts = LlamaModel::tokenCounts(file, texts);
    if (!counts || counts->size() != texts.size()) return maximumContextTokens;
    const std::optional<std::int64_t> trained = LlamaModel::trainedContextLength(file);
    std::uint32_t context = 1;
    for (std::size_t i = 0; i + 1 < counts->size(); i += 2) {
        const std::int64_t content = (*counts)[i + 1];
        // Content counts twice: as part of the prompt and as the base of the answer budget.
        context = std::max(context, contextTokens((*counts)[i] + content, content, trained));
    }
    return context;
}

TextTidier tidier(std::shared_ptr<LlamaModel> model) {
    return TextTidier(partWords, partTimeout, LocalModelFunction::over(std::move(model), budget));
}

}  // namespace auren::QwenTidy
