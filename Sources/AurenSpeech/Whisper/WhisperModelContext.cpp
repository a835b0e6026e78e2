#include "AurenSpeech/Whisper/WhisperModelContext.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenWhisper/WhisperCppLog.hpp"

#include <whisper.h>

namespace auren {

std::shared_ptr<const WhisperModelContext> WhisperModelContext::load(const std::filesystem::path& modelFile) {
    WhisperCppLog::install();
    whisper_context_params parameters = whisper_context_default_params();
    parameters.use_gpu = false;
    whisper_context* context = whisper_init_from_file_with_params_no_state(modelFile.c_str(), parameters);
    if (context == nullptr) throw AurenError::unavailable("The Whisper model " + modelFile.string() + " did not load.");
    return std::shared_ptr<const WhisperModelContext>(new WhisperModelContext(context));
}

WhisperModelContext::~WhisperModelContext() {
    if (context_ != nullptr) whisper_free(context_);
}

bool WhisperModelContext::available() noexcept { return true; }

}  // namespace auren
