/*
 * Refuses a render whose final path is already taken, and only then creates the temporary's writer
 * and wraps it in a sink.
 */
#include "AurenSynthesis/NaturalVoices/NaturalSpeechSink.hpp"

#include <sys/stat.h>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

std::unique_ptr<NaturalSpeechSink> NaturalSpeechSink::open(const std::filesystem::path& url,
                                                           const std::filesystem::path& refusing, double sampleRate,
                                                           const SystemEnv& env) {
    struct stat existing {};
    // lstat looks at a link itself, so even a dangling one counts as existing.
    if (::lstat(refusing.c_str(), &existing) == 0) {
        throw AurenError::invalidInput("Speech output already exists: " + refusing.string());
    }
    auto writer = std::make_unique<NaturalSpeechFileWriter>(NaturalSpeechFileWriter::Request{url, sampleRate, &env, {}});
    // make_unique cannot reach the private constructor.
    return std::unique_ptr<NaturalSpeechSink>(new NaturalSpeechSink(std::move(writer), sampleRate));
}

}  // namespace auren
