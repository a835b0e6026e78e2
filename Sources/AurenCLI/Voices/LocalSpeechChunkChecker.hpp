#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"
#include "AurenSynthesis/NaturalRendering/SpeechChunkChecker.hpp"

namespace auren {

// The tool's hearing half of the natural voices' hear-back check: a
// paragraph's samples written to "paragraph.caf" in a private folder
// "auren-check-<UUID>" (0700) under the temporary root, transcribed by the
// live speech engine in an installed locale of the paragraph's language
// (English through pocketsphinx, French and more once a Whisper model is
// installed), the folder removed however the call ends, and the segments'
// text joined with single spaces. It decides nothing about pass or fail.
class LocalSpeechChunkChecker final : public SpeechChunkChecker {
public:
    struct Services {
        SpeechService speech;
        // The user's preferred languages as tags ("en-GB"), in order.
        std::vector<std::string> preferredLanguages;
        const SystemEnv* env = nullptr;
    };

    LocalSpeechChunkChecker(std::filesystem::path temporaryRoot, Services services);

    // None, with nothing written, when no installed locale speaks the
    // language; the folder's, the file's and the engine's errors pass on
    // after the folder is gone; a stop ends it with CancellationError.
    std::optional<std::string> transcript(std::span<const float> samples, double sampleRate,
                                          std::string_view language, std::stop_token stop) override;

    // The recognizer locale chosen for a lower-case language code, looked
    // up once per checker: among the engine's installed locales of that
    // language, the user's preferred ones first (the whole identifier equal,
    // region included), else in the engine's order, the first whose asset
    // status is "installed"; a status call that fails skips that locale.
    std::optional<std::string> locale(const std::string& language, std::stop_token stop);

private:
    std::filesystem::path temporaryRoot_;
    Services services_;
    Mutex mutex_;
    std::map<std::string, std::optional<std::string>> locales_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
