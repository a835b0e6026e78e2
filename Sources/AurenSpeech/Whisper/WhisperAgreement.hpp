#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace auren {

// A word of a window decode placed on the analyzer's stream (seconds).
struct WhisperStreamWord {
    std::string text;  // trimmed of white space
    double start = 0;
    double end = 0;
    double probability = 0;

    bool operator==(const WhisperStreamWord&) const = default;
};

// What one decode settles: the words that became final (in order, never
// starting before an earlier final word ended) and the words still volatile.
struct WhisperAgreementStep {
    std::vector<WhisperStreamWord> finals;
    std::vector<WhisperStreamWord> volatiles;
    double committedBefore = 0;  // where the unsettled audio began before this step
    double committed = 0;        // where it begins now: the end of the last final word,
                                 // or where skipped audio ended

    bool operator==(const WhisperAgreementStep&) const = default;
};

// The agreement between consecutive decodes of a sliding window: the words
// two decodes in a row agree on (the same words from the window's start)
// become final; the rest stays volatile, compared with the next decode.
// Audio skipped without a decode agreeing on it is settled with the words
// the last decode heard in it, so no heard word is lost with its audio. The
// window then starts after the last final word (or where the skip ended),
// less the lead its analyzer gives it. Words that end before the settled
// audio by more than that lead are left out (the lead's words are the last
// final words heard again, left out below, or a word the model places too
// early), and a word never starts before the last final word ended, so final
// words never overlap. A decode that begins
// (within `reheardSeconds` of the settled audio) with the last final words
// again, or with one word and then at least two of them, has heard their end
// once more; one that begins with three or more of them in a row from further
// back has heard that phrase again: those words are left out too, so a phrase
// never becomes final twice. Either may also begin with the two final words
// before those with one of them misheard ("we spent less than we planned"
// after "we spend less than we planned"; not "we agree" before them). A
// decode that says three of the last final words in a row again after its
// first word (the model repeating the words it was prompted with) has lost
// its place there: the rest of it is left out and heard again by the next
// decode. Two decodes in a row that agree on words the
// decode before them heard after others, and placed them over the audio of
// those, skipped them: the decode before's words become final up to the end
// of the words agreed on (the same window under the same prompt decodes the
// same way, so the decodes after them would skip those words too). A mark
// the model writes where its window starts, with no letter or digit in it
// (the end of the sentence before), is no word heard.
class WhisperAgreement {
public:
    // `leadSeconds`: how long before the settled audio its analyzer's windows
    // start.
    explicit WhisperAgreement(double leadSeconds = 0) : lead_(leadSeconds) {}

    // How far past the settled audio a decode's first word may start and
    // still be the last final words heard again.
    static constexpr double reheardSeconds = 1.0;
    // The most final words compared with the start of a decode.
    static constexpr std::size_t reheardWords = 12;
    // The fewest words of a phrase of them, not their end, heard again.
    static constexpr std::size_t reheardPhrase = 3;
    // The words a decode may begin with before the final words it hears
    // again (the end of a word heard as one of its own, or the two final
    // words before them, one misheard).
    static constexpr std::size_t reheardSkipped = 2;

    // Where the audio not yet settled begins; the next window starts there
    // (less its lead).
    double committed() const noexcept { return committed_; }
    // The last `count` final words at most, joined by spaces: what the next
    // decode follows on from.
    std::string lastFinalText(std::size_t count) const;

    // Takes the words of a decode (on the stream) and settles what agrees
    // with the decode before.
    WhisperAgreementStep agree(const std::vector<WhisperStreamWord>& hypothesis);

    // Settles the decode of the last audio, which ends at `audioEnd`, as it
    // is: every word final; when it holds no new word, the previous decode's
    // volatile words are. Words it squeezed into no time at the end, after a
    // word that reaches the end, had no audio left to be heard in (the model
    // writing on past the input, often words said earlier in it): they are
    // kept only as far as the decode before heard them too, from the first
    // word not final on or right after the same two words; so are words it
    // squeezed into no time where its last placed word ended, with
    // `silentEndSeconds` or more of audio after them that no word was placed
    // in (the model writing on over the silence after the last words). A
    // decode that lost a few words at its start (it says what the decode
    // before said after them, `lostFollowing` words in a row or all it says,
    // two at least) gets them back as the decode before heard them.
    WhisperAgreementStep finish(const std::vector<WhisperStreamWord>& hypothesis, double audioEnd);
    // The most words the last decode may lose at its start.
    static constexpr std::size_t lostWords = 4;
    static constexpr std::size_t lostFollowing = 3;
    // The fewest words the decode before two that agree heard before the
    // words they agree on, the fewest of those it goes on with, and how much
    // later it placed them, for the two to have skipped its words.
    static constexpr std::size_t skippedWords = 1;
    static constexpr std::size_t skippedFollowing = 3;
    static constexpr double skippedSeconds = 1.0;
    // How close to the end of the audio a word ends that reaches it.
    static constexpr double audioEndSeconds = 0.02;
    // How long before the end of the audio, at least, words squeezed into no
    // time are put for the audio after them to be audio they were not heard in.
    static constexpr double silentEndSeconds = 0.25;

    // Settles the audio before `time` (audio the window cannot hold any
    // more, or that a decode heard nothing in) with the words heard in it:
    // the previous decode's words that start before `time` become final as
    // they were heard, and the settled audio then ends at `time` or at the
    // end of the last of them, whichever is later. Words that decode
    // squeezed into no time at its end were not heard: they are left out,
    // and the settled audio ends where they were put, at the latest.
    // The previous decode's later words stay volatile, compared with the
    // next decode.
    WhisperAgreementStep skipTo(double time);

    // The same word in two decodes: the same text, ignoring case and the
    // punctuation around it.
    static bool sameWord(const std::string& a, const std::string& b);

    // The most times in a row a decode's word, or run of fewer than
    // `loopLongRun` words, counts as said; a longer run (up to
    // `loopLongestRun` words, a sentence) is said once: said again right
    // after it for `loopLongRun` words or more, it is a loop.
    static constexpr std::size_t loopRepeats = 3;
    static constexpr std::size_t loopLongRun = 4;
    static constexpr std::size_t loopLongestRun = 24;
    // A decode's words up to where the model fell into a loop: at the first
    // word or run of words said more times in a row than it counts as said,
    // only its first time is kept and the rest of the decode (whose times the
    // loop has spent) is left out.
    // A word that is itself a loop ("other-tab-tab-tab-tab") ends the decode
    // before it.
    static std::vector<WhisperStreamWord> withoutLoop(std::vector<WhisperStreamWord> words);
    // Whether one part of a word joined by hyphens is said, or a group of
    // up to `loopGroupCharacters` characters with a mark in it written, more
    // than `loopRepeats` times in a row (a number's groups of three digits
    // more than `loopNumberGroups` times).
    static bool loopsInside(const std::string& word);
    static constexpr std::size_t loopGroupCharacters = 4;
    static constexpr std::size_t loopNumberGroups = 6;

private:
    // How many words from the start two decodes say alike.
    static std::size_t agreedCount(std::span<const WhisperStreamWord> words,
                                   std::span<const WhisperStreamWord> before);
    // Where the words at the end of `words` that were squeezed into no time
    // at `time` or later begin (the size when there are none). The words run
    // forward, so a word of no time starts where it ends.
    static std::size_t squeezedFrom(const std::vector<WhisperStreamWord>& words, double time);
    // The first count of words at the start of `older` (`most` at most, a
    // word following them) that `found(count, alike)` takes, given how many
    // of `words` (of their first `limit`) go on alike after them; none once
    // one of those words was squeezed into no time (not heard where it
    // stands).
    static std::optional<std::pair<std::size_t, std::size_t>> firstFollowedBy(
        const std::vector<WhisperStreamWord>& words, std::size_t limit, const std::vector<WhisperStreamWord>& older,
        std::size_t most, const std::function<bool(std::size_t, std::size_t)>& found);
    // How many of `words` from `from` on the decode before (`before`) heard
    // over time right after the two words before `from`.
    static std::size_t heardAfterTheSame(const std::vector<WhisperStreamWord>& words, std::size_t from,
                                         const std::vector<WhisperStreamWord>& before);
    // How many words at the start of `before` that `words` lack, going on
    // with the words after them (0 when they do not).
    static std::size_t lostAtStart(const std::vector<WhisperStreamWord>& words,
                                   const std::vector<WhisperStreamWord>& before);
    // How many words at the start of `earlier` come before the first words
    // two decodes agreed on (`agreed` of `words`, `skippedFollowing` at
    // least), and how many of those follow them (`skippedFollowing` at
    // least, placed `skippedSeconds` or more after where the two placed
    // them); none when `earlier` does not say them after `skippedWords`
    // words or more.
    static std::optional<std::pair<std::size_t, std::size_t>> skippedBefore(
        const std::vector<WhisperStreamWord>& words, std::size_t agreed,
        const std::vector<WhisperStreamWord>& earlier);
    // `word` without the characters of a script written without spaces it
    // begins with that the last final word ends with.
    std::string withoutFinalEnd(const std::string& word) const;
    std::vector<WhisperStreamWord> unsettled(const std::vector<WhisperStreamWord>& hypothesis) const;
    // The words of a decode past the settled audio, without the last final
    // words heard again at their start.
    // `last`: no decode follows to hear again what it leaves out.
    std::vector<WhisperStreamWord> heard(const std::vector<WhisperStreamWord>& hypothesis, bool last) const;
    std::vector<WhisperStreamWord> withoutReheard(std::vector<WhisperStreamWord> words) const;
    // Where a decode's words (after their first) say a phrase of the last
    // final words again, and how many of them; none when they do not.
    std::optional<std::pair<std::size_t, std::size_t>> promptRepeated(const std::vector<WhisperStreamWord>& words) const;
    WhisperAgreementStep settle(std::vector<WhisperStreamWord> words, std::size_t finalCount);

    double lead_ = 0;
    double committed_ = 0;
    std::vector<WhisperStreamWord> previous_;
    std::vector<WhisperStreamWord> earlier_;  // the volatile words of the decode before previous_
    std::vector<std::string> lastFinals_;  // the texts of the last final words, at most reheardWords
};

}  // namespace auren
