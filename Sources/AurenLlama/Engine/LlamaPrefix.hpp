#pragma once

#include <cstdint>
#include <vector>

namespace auren {

// The tokens of one prompt as the context reads them, and where that reading
// is split. llama.cpp reads a prompt in micro-batches of the context's
// physical batch size: from the prompt's start up to `split`, then from
// `split` on, each part in steps of that size. The cells a micro-batch
// leaves in the context's memory depend on its own tokens and on the cells
// before it, so a prompt read after another keeps the leading micro-batches
// the two share, token for token and bound for bound, and reads only the
// rest: every cell, and the answer, is then the one a fresh context gives.
// The split falls after the prompt's fixed opening (the instructions), so
// that prompts with the same opening share all of it.
struct LlamaPrefix {
    std::vector<std::int32_t> tokens;
    std::int64_t split = 0;

    // The ends of the micro-batches of `ubatch` tokens this prompt is read
    // in, in order (none for no tokens, or no batch size).
    std::vector<std::int64_t> bounds(std::int64_t ubatch) const;

    // How many leading tokens of `next` keep the cells this prompt left:
    // the end of the last of the micro-batches the two read alike, held to
    // fewer than all of `next`'s tokens (the last one is read again for the
    // answer's first choice); 0 when they share none.
    std::int64_t kept(const LlamaPrefix& next, std::int64_t ubatch) const;

    bool operator==(const LlamaPrefix&) const = default;
};

}  // namespace auren
