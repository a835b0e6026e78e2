/*
 * Joins the chunks of a dictation and decides at each seam whether the next chunk's capital goes
 * down. join walks the pieces with the last non-blank one as context and passes a seam to seamed
 * unless a line break or an unserved language leaves it alone. seamed tries the cheap tests first
 * (sentence end, form of the word, vocabulary), and only then does lowers ask the filler list, the
 * name test and the spelling. Decisions between final chunks are cached under the mutex, so a
 * later join of the same texts decides alike. prepare belongs before the first join, because a
 * missing spelling answer leaves the capital standing.
 */
#include "AurenCore/DictationText/DictationSeams.hpp"

#include <utility>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/DictationText/NameTagger.hpp"
#include "AurenCore/DictationText/SeamSpelling.hpp"
#include "AurenCore/Language/FillerWords.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"

namespace auren {

namespace {

// The lower-case form of a character or word as the rules compare it
// (composed, so that "À" written either way is one word).
std::string seamLowered(std::string_view text) { return Unicode::nfc(Unicode::lowercased(text)); }

bool seamHasLineBreak(const std::vector<std::string>& characters) {
    for (const auto& character : characters)
        if (Characters::isLineBreak(character)) return true;
    return false;
}

// Each word of a term counts by itself: "Visual studio" adds only "visual". The entries are folded
// with seamLowered, and keepsCapital must fold its lookup the same way or no term would match.
std::set<std::string> seamCapitalized(const std::vector<std::string>& terms) {
    std::set<std::string> capitalized;
    for (const auto& term : terms) {
        for (const auto& part : Graphemes::splitAtWhitespace(term)) {
            const std::string core = DictationSeams::core(part);
            if (core.empty()) continue;
            if (Characters::isUppercase(Graphemes::prefix(core, 1))) capitalized.insert(seamLowered(core));
        }
    }
    return capitalized;
}

// The text up to its first white-space character.
std::string seamFirstWord(std::string_view text) {
    // Stays at the full length when there is no white space, so a one-word text comes back whole.
    std::size_t end = text.size();
    Graphemes::forEach(text, [&](std::size_t start, std::size_t stop) {
        if (Characters::isWhitespace(text.substr(start, stop - start))) {
            end = start;
            return false;
        }
        return true;
    });
    return std::string(text.substr(0, end));
}

// The name test takes its offsets in UTF-16 units, not bytes: "é" is two bytes in UTF-8 but one
// unit here.
std::size_t seamUTF16Length(std::string_view text) { return UTF16::units(text).size(); }

}  // namespace

// Members are initialised in the order the class declares them, and this chain needs it: language_
// is moved in first, code_ is read from the member and not from the emptied parameter, and
// english_ and applies_ follow from code_.
DictationSeams::DictationSeams(std::string language, const std::vector<std::string>& terms,
                               std::shared_ptr<SeamSpelling> spelling, NameTest isName)
    : language_(std::move(language)),
      code_(DictationLanguage::languageCode(language_)),
      english_(code_ == "en"),
      applies_(languages().count(code_) > 0),
      capitalized_(seamCapitalized(terms)),
      spelling_(std::move(spelling)),
      isName_(std::move(isName)) {}

// The name test built here passes the tagger only the start offset; the length goes unused.
DictationSeams::DictationSeams(std::string language, const std::vector<std::string>& terms)
    : DictationSeams(language, terms, SeamSpelling::shared(language),
                     [tagger = NameTagger::shared(language)](const std::string& text, std::size_t start, std::size_t) {
                         return tagger->isName(text, start);
                     }) {}

// Duplicates may stay, since the constructor folds the terms into a set.
std::vector<std::string> DictationSeams::terms(const std::vector<std::string>& wordList,
                                               const CorrectionList& corrections,
                                               const std::vector<std::string>& names) {
    std::vector<std::string> all = wordList;
    for (const auto& correction : corrections.entries()) all.push_back(correction.meant);
    all.insert(all.end(), names.begin(), names.end());
    return all;
}

const std::set<std::string>& DictationSeams::openers() {
    static const std::set<std::string> set{"\"", "\u201C", "\u2018", "'", "(", "[", "{", "\u00AB", "\u2039", "\u00BF",
                                           "\u00A1"};
    return set;
}

// The straight quotes stand among the openers too, as they serve both sides. U+2019 is also an
// apostrophe: core takes it off the end of a word but leaves it inside one, as in "don’t".
const std::set<std::string>& DictationSeams::closers() {
    static const std::set<std::string> set{"\"", "\u201D", "\u2019", "'", ")", "]", "}", "\u00BB", "\u203A"};
    return set;
}

const std::set<std::string>& DictationSeams::trailingPunctuation() {
    static const std::set<std::string> set{".", ",", ";", ":", "!", "?", "\u2026"};
    return set;
}

// Narrower than trailingPunctuation: after a comma, semicolon or colon the sentence goes on, so
// the next capital may still be lowered.
const std::set<std::string>& DictationSeams::sentenceEnds() {
    static const std::set<std::string> set{".", "!", "?", "\u2026"};
    return set;
}

const std::set<std::string>& DictationSeams::apostrophes() {
    static const std::set<std::string> set{"'", "\u2019"};
    return set;
}

const std::set<std::string>& DictationSeams::languages() {
    static const std::set<std::string> set{"en", "fr"};
    return set;
}

// For ("Hello," the bracket and quote go from the front, the quote and comma from the back,
// leaving Hello. The two loops cannot cross, so a word of nothing but marks gives an empty core.
std::string DictationSeams::core(std::string_view word) {
    const auto characters = Graphemes::split(word);
    std::size_t first = 0;
    std::size_t last = characters.size();
    while (first < last && openers().count(characters[first]) > 0) ++first;
    while (last > first &&
           (closers().count(characters[last - 1]) > 0 || trailingPunctuation().count(characters[last - 1]) > 0))
        --last;
    std::string result;
    for (std::size_t i = first; i < last; ++i) result += characters[i];
    return result;
}

// Needs the texts as they came, untrimmed, because trimming removes the very breaks it looks for.
bool DictationSeams::breaksLine(std::string_view after, std::string_view before) {
    const auto previous = Graphemes::split(after);
    std::vector<std::string> trailing;
    for (auto it = previous.rbegin(); it != previous.rend() && Characters::isWhitespace(*it); ++it)
        trailing.push_back(*it);
    if (seamHasLineBreak(trailing)) return true;
    std::vector<std::string> leading;
    for (const auto& character : Graphemes::split(before)) {
        if (!Characters::isWhitespace(character)) break;
        leading.push_back(character);
    }
    return seamHasLineBreak(leading);
}

bool DictationSeams::endsSentence(std::string_view text) {
    const auto characters = Graphemes::split(text);
    auto last = characters.size();
    // In 'He left.") ' the space, bracket and quote are skipped and the full stop decides. A text
    // that is empty or all closers ends at 0 and counts as no sentence end.
    while (last > 0 && (closers().count(characters[last - 1]) > 0 || Characters::isWhitespace(characters[last - 1])))
        --last;
    return last > 0 && sentenceEnds().count(characters[last - 1]) > 0;
}

bool DictationSeams::keepsCapital(std::string_view core) const {
    const auto characters = Graphemes::split(core);
    if (characters.empty()) return true;
    // Starts at 1 because the first character is already known to be upper-case; a further
    // capital, as in "USA" or "McDonald", marks a form to keep.
    for (std::size_t i = 1; i < characters.size(); ++i)
        if (Characters::isUppercase(characters[i])) return true;
    // A digit or symbol keeps the capital ("B2", "C++"), while "Don't" and "Well-known" go on to
    // the later tests.
    for (const auto& character : characters) {
        if (!Characters::isLetter(character) && apostrophes().count(character) == 0 && character != "-") return true;
    }
    if (english_ && characters[0] == "I" && (characters.size() == 1 || apostrophes().count(characters[1]) > 0))
        return true;
    // Single letters keep their capital, as in "plan B", except those that are words: "a" in
    // English, "a", "à" and "y" in French.
    if (characters.size() == 1) {
        const std::string lowered = seamLowered(characters[0]);
        const bool mayLower = english_ ? lowered == "a" : (lowered == "a" || lowered == "\u00E0" || lowered == "y");
        if (!mayLower) return true;
    }
    return capitalized_.count(seamLowered(core)) > 0;
}

// The order matters: a filler goes down without further questions, and a name keeps its capital
// even if its lower-case form is also a word. Without a spelling source or an answer from it, the
// capital stays.
bool DictationSeams::lowers(const std::string& text, const std::string& core, const std::string& previous) const {
    if (FillerWords::isFiller(core, code_)) return true;
    const std::string joined = previous + " " + text;
    if (isName_ && isName_(joined, seamUTF16Length(previous) + 1, seamUTF16Length(core))) return false;
    if (!spelling_) return false;
    return spelling_->knows(Unicode::lowercased(core)).value_or(false);
}

std::string DictationSeams::seamed(const std::string& text, bool isFinal, const std::string& previous) const {
    if (endsSentence(previous)) return text;
    const std::string first = Graphemes::prefix(text, 1);
    if (!Characters::isUppercase(first)) return text;
    const std::string wordCore = core(seamFirstWord(text));
    if (wordCore.empty() || keepsCapital(wordCore)) return text;

    // The separator keeps apart pairs that would run together into the same string, and composing
    // lets equal texts in different encodings share one decision.
    const std::string key = Unicode::nfc(previous + "\u0001" + text);
    bool lower = false;
    bool stored = false;
    // Only final pieces use the cache; a piece that is not final is decided afresh at every join.
    if (isFinal) {
        MutexLock lock(mutex_);
        if (const auto found = decisions_.find(key); found != decisions_.end()) {
            lower = found->second;
            stored = true;
        }
    }
    // lowers runs without the lock, so a slow name test or spelling lookup does not hold up joins
    // on other threads.
    if (!stored) {
        lower = lowers(text, wordCore, previous);
        if (isFinal) {
            // A decision another thread stored meanwhile wins.
            MutexLock lock(mutex_);
            lower = decisions_.emplace(key, lower).first->second;
        }
    }
    if (!lower) return text;
    // The cut uses the byte length of the old character, as its lowered form may have another
    // length.
    return Unicode::lowercased(first) + text.substr(first.size());
}

std::string DictationSeams::join(const std::vector<Piece>& pieces) const {
    std::string result;
    bool lineBreak = false;
    bool hasPrevious = false;
    std::string previousTrimmed;
    std::string previousText;
    for (const auto& piece : pieces) {
        const std::string trimmed = Unicode::trimmedWhitespace(piece.text);
        if (trimmed.empty()) {
            // A blank piece adds no text, but its line break is remembered for the next seam:
            // "Hello", "\n", "World" gives "Hello World" with the capital kept.
            if (!lineBreak && seamHasLineBreak(Graphemes::split(piece.text))) lineBreak = true;
            continue;
        }
        if (!hasPrevious) {
            result = trimmed;
        } else {
            const bool untouched = lineBreak || !applies_ || breaksLine(previousText, piece.text);
            result += ' ';
            result += untouched ? trimmed : seamed(trimmed, piece.isFinal, previousTrimmed);
        }
        hasPrevious = true;
        // Keeps the piece as given, not as seamed, so that a decision and its cache key do not
        // depend on how earlier seams went.
        previousTrimmed = trimmed;
        previousText = piece.text;
        lineBreak = false;
    }
    return result;
}

std::string DictationSeams::join(const std::vector<std::string>& texts) const {
    std::vector<Piece> pieces;
    pieces.reserve(texts.size());
    for (const auto& text : texts) pieces.push_back(Piece{text, true});
    return join(pieces);
}

void DictationSeams::prepare(const std::vector<std::string>& texts, std::chrono::nanoseconds within,
                             std::stop_token token) const {
    if (!applies_ || !spelling_) return;
    for (std::size_t i = 1; i < texts.size(); ++i) {
        const std::string trimmed = Unicode::trimmedWhitespace(texts[i]);
        // The same gates as in seamed, without the sentence-end test, so it may ask about a word
        // that no join needs. The answer is dropped here; lowers asks again with the same
        // lower-case core.
        if (!Characters::isUppercase(Graphemes::prefix(trimmed, 1))) continue;
        const std::string wordCore = core(seamFirstWord(trimmed));
        if (wordCore.empty() || keepsCapital(wordCore)) continue;
        spelling_->knows(Unicode::lowercased(wordCore));
    }
    spelling_->settled(within, std::move(token));
}

}  // namespace auren
