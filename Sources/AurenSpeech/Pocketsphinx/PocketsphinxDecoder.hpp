#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "AurenSpeech/Locales/SpeechModelFiles.hpp"
#include "AurenSpeech/Pocketsphinx/ContextualWords.hpp"

struct ps_decoder_s;

namespace auren {

// One word of a pocketsphinx hypothesis: its spoken form, the 10 ms frames
// it spans (the last one included, counted from the start of the stream) and
// its posterior probability when the decoder has one.
struct DecodedWord {
    std::string text;
    int startFrame = 0;
    int endFrame = 0;
    std::optional<double> posterior;

    bool operator==(const DecodedWord&) const = default;
};

// A pocketsphinx decoder loaded with one locale's model, fed 16 kHz mono
// 16-bit audio as one stream cut into utterances by its voice activity
// detection. Not safe for concurrent use.
class PocketsphinxDecoder {
public:
    static constexpr double sampleRate = 16000;
    static constexpr int framesPerSecond = 100;
    static constexpr int samplesPerFrame = 160;

    // How long a pause ends an utterance unless told otherwise: sentence and
    // phrase pauses, so that results become final phrase by phrase.
    static constexpr double defaultEndOfSpeechPause = 0.25;

    // Loads the model and starts the stream; each utterance starts with the
    // first audio processed after the load or the end of the one before. The
    // voice activity detection ends an utterance after `endOfSpeechPause`
    // seconds without speech. Throws AurenError::unavailable("The live speech
    // model for <locale> could not be loaded.").
    static std::unique_ptr<PocketsphinxDecoder> load(const SpeechModelFiles& files, const std::string& locale,
                                                     double endOfSpeechPause = defaultEndOfSpeechPause);

    ~PocketsphinxDecoder();
    PocketsphinxDecoder(const PocketsphinxDecoder&) = delete;
    PocketsphinxDecoder& operator=(const PocketsphinxDecoder&) = delete;

    // The dictionary's pronunciation of a word (phones separated by spaces).
    std::optional<std::string> pronunciation(const std::string& word) const;
    // Teaches the decoder new words (their `word` and `phones`), once and
    // before the first audio, and returns those it learned, in order. Each
    // goes into the dictionary and into the language model as a member of
    // one class of added words, every member as likely as a word the model
    // has never seen. A word is skipped, with nothing of it added, when it is
    // not a dictionary word (see isWord), the dictionary or the model already
    // holds it, it repeats one before it, or it has no phones; the phones are
    // the dictionary's own (as pronunciation gives them). Nothing is learned
    // while an utterance is being decoded or after words were learned.
    std::vector<ContextualWord> addWords(const std::vector<ContextualWord>& words);

    // Decodes audio of the current utterance. Throws AurenError::io when the
    // decoder fails.
    void process(std::span<const std::int16_t> samples);
    // Whether the audio processed last held speech.
    bool inSpeech() const;
    // The words of the current utterance's hypothesis so far, fillers and
    // silences left out, without posteriors.
    std::vector<DecodedWord> hypothesis() const;
    // Ends the current utterance and returns its final words, with their
    // posteriors when asked for (none when no audio was processed since the
    // last one ended); the next utterance starts with the next audio unless
    // `startNext` is false (the end of the stream: audio after it throws).
    std::vector<DecodedWord> endUtterance(bool withPosteriors, bool startNext);

    // The spoken form of a dictionary word: alternative pronunciation marks
    // dropped ("hello(2)" gives "hello"); none for silences, sentence marks
    // and fillers ("<s>", "<sil>", "[NOISE]", "++BREATH++").
    static std::optional<std::string> spokenForm(std::string_view word);
    // Whether a text can be a word of its own in the dictionary: not empty,
    // no white space or NUL, and its own spoken form (no alternative
    // pronunciation mark, not a silence, sentence mark or filler).
    static bool isWord(std::string_view word);

private:
    std::vector<DecodedWord> words(bool withPosteriors) const;

    explicit PocketsphinxDecoder(ps_decoder_s* decoder) : decoder_(decoder) {}

    ps_decoder_s* decoder_;
    bool inUtterance_ = false;   // an utterance has audio being decoded
    bool streamEnded_ = false;   // endUtterance was told no next one starts
    bool wordsAdded_ = false;    // the class of added words exists
};

}  // namespace auren
