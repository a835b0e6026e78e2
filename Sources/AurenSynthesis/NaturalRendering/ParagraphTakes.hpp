#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenPocket/Synthesis/NaturalSpeechBackend.hpp"
#include "AurenPocket/Synthesis/NaturalSpeechFormat.hpp"
#include "AurenPocket/Voices/NaturalVoice.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalSpeechEvent.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalSpeechStats.hpp"
#include "AurenSynthesis/NaturalRendering/SpeechChunkChecker.hpp"
#include "AurenSynthesis/NaturalVoices/ParagraphFallback.hpp"

namespace auren {

// Which audio of one block goes into a natural-voice render: a take with the
// first seed, heard back when checks are on, one retake with the second seed
// when it fails (no sound, a failed synthesis, a failed check), and when
// both fail a system voice's reading, itself heard back and kept only when
// clearly better than the best natural take. Runs on the render's executor
// between its suspension points and sends the backend, the checker and the
// fallback to the worker pool one at a time with the task's stop token;
// every decision is sent as an event there, synchronously, and counted.
class ParagraphTakes {
public:
    static constexpr double sampleRate = NaturalSpeechFormat::sampleRate;
    static constexpr std::uint64_t firstSeed = NaturalSpeechFormat::seed;
    static constexpr std::uint64_t secondSeed = NaturalSpeechFormat::retakeSeed;
    // How much lower the system voice's word error rate must be for its
    // reading to replace the best natural take (exactly this much is enough,
    // whatever the rounding of the difference).
    static constexpr double fallbackMargin = 0.15;

    struct Services {
        std::shared_ptr<NaturalSpeechBackend> backend;
        // None: takes are never heard back.
        std::shared_ptr<SpeechChunkChecker> checker;
        std::shared_ptr<ParagraphFallback> fallback;
        // Told every event as it happens; may be empty.
        std::function<void(const NaturalSpeechEvent&)> send;
    };

    // One block as its takes need it.
    struct Block {
        // The prepared words.
        std::string text;
        // The say-as texts put in, free words in the scoring.
        std::vector<std::string> spellings;
        // The plan's paragraph number, from 0.
        int paragraph = 0;
        NaturalVoice voice;
        // The system voice of the render's settings; none lets the fallback choose.
        std::optional<std::string> fallbackVoice;
    };

    // What a render keeps across its blocks.
    struct RenderState {
        // Whether takes are heard back; turned off for good by a language
        // the checker cannot check.
        bool checking = false;
        NaturalSpeechStats stats;
    };

    ParagraphTakes(Services services, const SystemEnv& env);

    // False once the checker answered that it cannot check the language;
    // never true again for this object.
    bool canCheck(std::string_view language) const;

    // The samples of the block at 24 kHz. Throws CancellationError when the
    // task is cancelled (before a take, or with a failure that arrives after
    // it), and the fallback's errors; synthesis failures, empty takes and
    // failed checks lead to the retake and the fallback instead.
    Task<std::vector<float>> paragraph(Block block, RenderState* state);

private:
    // A natural take that failed its check: its samples and rate.
    struct Best {
        std::vector<float> samples;
        double rate = 0;
    };

    Task<std::vector<float>> replacement(Block block, std::string language, std::optional<Best> best,
                                         std::string reason, RenderState* state);
    void send(const NaturalSpeechEvent& event) const;

    const Services services_;
    const SystemEnv& env_;
    std::set<std::string, std::less<>> uncheckable_;
};

}  // namespace auren
