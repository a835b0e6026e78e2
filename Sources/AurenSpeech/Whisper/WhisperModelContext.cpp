#include "AurenSpeech/Whisper/WhisperModelContext.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenWhisper/WhisperCppLog.hpp"

#if AUREN_WHISPER_CPP
#include <whisper.h>
#endif

namespace auren {

#if AUREN_WHISPER_CPP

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

#else

std::shared_ptr<const WhisperModelContext> WhisperModelContext::load(const std::filesystem::path&) {
    throw AurenError::unavailable("This build of Murmel has no whisper.cpp.");
}
WhisperModelContext::~WhisperModelContext() = default;
bool WhisperModelContext::available() noexcept { return false; }

#endif

}  // namespace auren
