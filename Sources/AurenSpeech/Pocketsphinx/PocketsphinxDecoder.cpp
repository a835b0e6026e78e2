#include "AurenSpeech/Pocketsphinx/PocketsphinxDecoder.hpp"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <mutex>
#include <set>
#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

namespace {

const Log& libraryLog() {
    static const Log logger("pocketsphinx");
    return logger;
}

// The library's log lines go to our log (quiet unless AUREN_LOG=1): its
// model-loading chatter as debug lines, warnings as notices.
void forwardLibraryLine(void*, err_lvl_t level, const char* format, ...) {
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return;
    const LogLevel mapped = level >= ERR_FATAL  ? LogLevel::fault
                            : level >= ERR_ERROR ? LogLevel::error
                            : level >= ERR_WARN  ? LogLevel::notice
                                                 : LogLevel::debug;
    libraryLog().write(mapped, "%{public}s", {text});
}

// The library logs through one process-wide callback that every decoder's
// "-logfn" would replace; ours is set once instead (the library's own global
// state), before any decoder exists, and decoders are made one at a time.
Mutex& loadingMutex() {
    static Mutex mutex;
    static std::once_flag routed;
    std::call_once(routed, [] {
        // The file handle also takes the option tables a decoder prints
        // directly: none. Every other line goes through the callback.
        err_set_logfp(nullptr);
        err_set_callback(&forwardLibraryLine, nullptr);
    });
    return mutex;
}

AurenError decoderFailed() { return AurenError::io("The live recognizer failed while analysing audio."); }

// The white space that separates the phones of a pronunciation.
constexpr const char* phoneSeparators = " \t\n\r\f\v";

// The class tag under which the language model holds the added words.
constexpr char addedWordsClass[] = "[contextual]";

// The one language model of the decoder's one n-gram search (the model of
// its set); none without one. The searches are walked to their end, which
// frees the walk (ps_get_search leaves its walk allocated).
ngram_model_t* languageModel(ps_decoder_t* decoder) {
    ngram_model_t* set = nullptr;
    int sets = 0;
    for (ps_search_iter_t* search = ps_search_iter(decoder); search != nullptr; search = ps_search_iter_next(search)) {
        if (ngram_model_t* found = ps_get_lm(decoder, ps_search_iter_val(search))) {
            set = found;
            ++sets;
        }
    }
    if (sets != 1 || ngram_model_set_count(set) != 1) return nullptr;
    ngram_model_set_iter_t* models = ngram_model_set_iter(set);
    if (models == nullptr) return nullptr;
    const char* name = nullptr;
    ngram_model_t* model = ngram_model_set_iter_model(models, &name);
    ngram_model_set_iter_free(models);
    return model;
}

}  // namespace

std::unique_ptr<PocketsphinxDecoder> PocketsphinxDecoder::load(const SpeechModelFiles& files,
                                                               const std::string& locale, double endOfSpeechPause) {
    const long pauseFrames = std::max(1L, std::lround(endOfSpeechPause * framesPerSecond));
    const AurenError failed = AurenError::unavailable("The live speech model for " + locale + " could not be loaded.");
    MutexLock lock(loadingMutex());
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", files.acousticModel.c_str(), "-lm",
                                   files.languageModel.c_str(), "-dict", files.dictionary.c_str(), "-vad_postspeech",
                                   std::to_string(pauseFrames).c_str(), nullptr);
    if (config == nullptr) throw failed;
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (decoder == nullptr) throw failed;
    std::unique_ptr<PocketsphinxDecoder> result(new PocketsphinxDecoder(decoder));
    if (ps_start_stream(decoder) < 0) throw failed;
    return result;
}

PocketsphinxDecoder::~PocketsphinxDecoder() {
    if (inUtterance_) ps_end_utt(decoder_);
    ps_free(decoder_);
}

std::optional<std::string> PocketsphinxDecoder::pronunciation(const std::string& word) const {
    char* phones = ps_lookup_word(decoder_, word.c_str());
    if (phones == nullptr) return std::nullopt;
    std::string result(phones);
    ckd_free(phones);
    return result;
}

std::vector<ContextualWord> PocketsphinxDecoder::addWords(const std::vector<ContextualWord>& words) {
    // The library rebuilds its search for new words, which an utterance being
    // decoded does not survive (it asserts when the utterance ends).
    if (inUtterance_ || wordsAdded_) return {};
    ngram_model_t* model = languageModel(decoder_);
    if (model == nullptr) return {};
    // The library also takes a word without phones (and crashes on it), a
    // word with spaces or in one of its own forms, and a repeat: none of
    // them reaches it.
    std::vector<ContextualWord> kept;
    std::set<std::string> seen;
    for (const auto& word : words) {
        if (!isWord(word.word) || word.phones.find_first_not_of(phoneSeparators) == std::string::npos) continue;
        if (pronunciation(word.word) || ngram_wid(model, word.word.c_str()) != ngram_unknown_wid(model)) continue;
        if (!seen.insert(word.word).second) continue;
        kept.push_back(word);
    }
    if (kept.empty() || ngram_wid(model, addedWordsClass) != ngram_unknown_wid(model)) return {};
    // The model learns them as the members of one class, scored through the
    // class's one new unigram: Debian's sphinxbase reads outside its n-gram
    // tables when it looks up a history word added after the first (its
    // search for a word beyond the loaded vocabulary runs past the node), and
    // decoding crashes within a few added words. The class weighs as many
    // unseen words as it has members, so each member weighs one.
    std::vector<char*> names;
    for (auto& word : kept) names.push_back(word.word.data());
    const std::vector<float32> weights(kept.size(), 1.0F);
    if (ngram_model_add_class(model, addedWordsClass, static_cast<float32>(kept.size()), names.data(),
                              weights.data(), static_cast<int32>(kept.size())) < 0) {
        return {};
    }
    wordsAdded_ = true;
    std::vector<ContextualWord> added;
    for (std::size_t index = 0; index < kept.size(); ++index) {
        // The search is rebuilt once, with the last word.
        const bool last = index + 1 == kept.size();
        if (ps_add_word(decoder_, kept[index].word.c_str(), kept[index].phones.c_str(), last ? TRUE : FALSE) >= 0) {
            added.push_back(kept[index]);
        }
    }
    return added;
}

void PocketsphinxDecoder::process(std::span<const std::int16_t> samples) {
    if (samples.empty()) return;
    if (streamEnded_) throw decoderFailed();
    if (!inUtterance_) {
        if (ps_start_utt(decoder_) < 0) throw decoderFailed();
        inUtterance_ = true;
    }
    if (ps_process_raw(decoder_, samples.data(), samples.size(), FALSE, FALSE) < 0) throw decoderFailed();
}

bool PocketsphinxDecoder::inSpeech() const { return ps_get_in_speech(decoder_) != 0; }

std::vector<DecodedWord> PocketsphinxDecoder::words(bool withPosteriors) const {
    std::vector<DecodedWord> words;
    logmath_t* logmath = ps_get_logmath(decoder_);
    for (ps_seg_t* segment = ps_seg_iter(decoder_); segment != nullptr; segment = ps_seg_next(segment)) {
        const char* raw = ps_seg_word(segment);
        const auto spoken = spokenForm(raw ? raw : "");
        if (!spoken) continue;
        DecodedWord word{*spoken, 0, 0, std::nullopt};
        ps_seg_frames(segment, &word.startFrame, &word.endFrame);
        if (withPosteriors) {
            int32 acoustic = 0, language = 0, backoff = 0;
            word.posterior = logmath_exp(logmath, ps_seg_prob(segment, &acoustic, &language, &backoff));
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<DecodedWord> PocketsphinxDecoder::hypothesis() const {
    if (!inUtterance_) return {};
    return words(false);
}

std::vector<DecodedWord> PocketsphinxDecoder::endUtterance(bool withPosteriors, bool startNext) {
    if (!startNext) streamEnded_ = true;
    if (!inUtterance_) return {};
    inUtterance_ = false;
    if (ps_end_utt(decoder_) < 0) throw decoderFailed();
    return words(withPosteriors);
}

std::optional<std::string> PocketsphinxDecoder::spokenForm(std::string_view word) {
    if (word.empty() || word.front() == '<' || word.front() == '[' || word.starts_with("++")) return std::nullopt;
    if (word.back() == ')') {
        const auto open = word.rfind('(');
        if (open != std::string_view::npos && open > 0) word = word.substr(0, open);
    }
    return std::string(word);
}

bool PocketsphinxDecoder::isWord(std::string_view word) {
    static constexpr std::string_view separators(" \t\n\r\f\v\0", 7);
    if (word.find_first_of(separators) != std::string_view::npos) return false;
    const auto spoken = spokenForm(word);
    return spoken && *spoken == word;
}

}  // namespace auren
