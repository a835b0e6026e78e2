/*
 * Puts a model file through a short real use: it loads on the CPU, the special token ids are
 * checked against the vocabulary size, the blank is looked up by its text, and one second of
 * silence is decoded. The order matters, because the decode relies on what the vocabulary checks
 * establish.
 */
#include "AurenWhisper/WhisperModelLoadCheck.hpp"

#include <whisper.h>

#include <cstring>
#include <memory>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenWhisper/WhisperCppLog.hpp"

namespace auren::WhisperModelLoadCheck {

namespace {

struct LoadCheckContextFree {
    void operator()(whisper_context* context) const noexcept { whisper_free(context); }
};

}  // namespace

// The token is read twice, before the load and before the decode. Neither whisper.cpp call
// receives it, so a stop during the load takes effect once the load ends.
void check(const std::filesystem::path& modelFile, std::stop_token token) {
    if (token.stop_requested()) throw CancellationError();
    WhisperCppLog::install();
    whisper_context_params parameters = whisper_context_default_params();
    parameters.use_gpu = false;
    const std::unique_ptr<whisper_context, LoadCheckContextFree> context(
        whisper_init_from_file_with_params(modelFile.c_str(), parameters));
    // A failed load gives a null context. Past this line the unique_ptr frees the context on each
    // throw.
    if (!context) throw AurenError::unavailable("The model file is not one whisper.cpp can read.");
    const whisper_token vocabulary = whisper_n_vocab(context.get());
    for (const whisper_token special : {whisper_token_eot(context.get()), whisper_token_sot(context.get()),
                                        whisper_token_beg(context.get()), whisper_token_transcribe(context.get())}) {
        // An id has to lie in 0 to vocabulary - 1: with 1000 tokens, an id of 50256 is refused.
        if (special < 0 || special >= vocabulary)
            throw AurenError::unavailable("The model's vocabulary lacks the special tokens decoding needs.");
    }
    bool blank = false;
    // Text tokens lie below the end-of-text id, so the search ends there or at the first match.
    for (whisper_token id = 0; id < whisper_token_eot(context.get()) && !blank; ++id) {
        const char* text = whisper_token_to_str(context.get(), id);
        blank = text != nullptr && std::strcmp(text, " ") == 0;
    }
    if (!blank) throw AurenError::unavailable("The model's vocabulary has no token for the blank; its tokens are not bytes.");
    if (token.stop_requested()) throw CancellationError();
    whisper_full_params run = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    run.n_threads = 2;
    run.language = "en";
    run.print_progress = false;
    run.print_realtime = false;
    run.print_timestamps = false;
    run.print_special = false;
    run.single_segment = true;
    const std::vector<float> silence(WHISPER_SAMPLE_RATE, 0.0F);
    if (whisper_full(context.get(), run, silence.data(), static_cast<int>(silence.size())) != 0)
        throw AurenError::unavailable("The model did not transcribe a second of silence.");
}

}  // namespace auren::WhisperModelLoadCheck
