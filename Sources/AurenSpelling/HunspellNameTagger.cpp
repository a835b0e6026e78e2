/*
 * Decides whether the word at a UTF-16 position is a proper noun by asking one hunspell dictionary
 * twice, for the word as written and for its lower-cased form. The constructor picks and loads the
 * dictionary, isName finds the word with ICU, and accepts converts it to the dictionary's encoding
 * before each lookup.
 */
#include "AurenSpelling/HunspellNameTagger.hpp"

#include <utility>

#include <hunspell.hxx>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/unistr.h>

#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSpelling/HunspellEncoding.hpp"

namespace auren {

HunspellNameTagger::HunspellNameTagger(const std::filesystem::path& folder, const std::string& languageCode)
    : languageCode_(languageCode) {
    // This checker is a temporary that only picks the name; the Hunspell object is this tagger's
    // own.
    const auto names = SystemSpellChecker(folder).dictionaries(languageCode);
    if (!names || names->empty()) return;
    const auto aff = (folder / (names->front() + ".aff")).string();
    const auto dic = (folder / (names->front() + ".dic")).string();
    dictionary_ = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
}

HunspellNameTagger::~HunspellNameTagger() = default;

bool HunspellNameTagger::accepts(const std::string& word) {
    const auto asWritten = HunspellEncoding::encoded(word, dictionary_->get_dict_encoding());
    return asWritten && dictionary_->spell(*asWritten);
}

bool HunspellNameTagger::isName(const std::string& text, std::size_t utf16Offset) {
    // accepts uses dictionary_ without a check, so this test has to come first.
    if (!dictionary_) return false;
    const std::u16string units = UTF16::units(text);
    if (utf16Offset >= units.size()) return false;

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale(languageCode_.c_str()), status));
    if (U_FAILURE(status) || !words) return false;
    const icu::UnicodeString unicode(units.data(), static_cast<int32_t>(units.size()));
    words->setText(unicode);
    // The first boundary after the offset: in "in Paris", offset 4 gives end 8, and previous()
    // below gives start 3.
    const int32_t end = words->following(static_cast<int32_t>(utf16Offset));
    // The status of the stretch that ends at `end`: white space and
    // punctuation are no words.
    if (end == icu::BreakIterator::DONE || words->getRuleStatus() < UBRK_WORD_NONE_LIMIT) return false;
    // Moves the iterator, so the rule status had to be read before.
    const int32_t start = words->previous();
    if (start == icu::BreakIterator::DONE) return false;

    const std::string word =
        UTF16::decoded(std::u16string_view(units).substr(static_cast<std::size_t>(start),
                                                         static_cast<std::size_t>(end - start)));
    const std::string lowered = Unicode::lowercased(word);
    // A word without capitals stops at the first test and costs no lookup.
    return lowered != word && accepts(word) && !accepts(lowered);
}

NameTagging::Maker HunspellNameTagger::maker(std::filesystem::path folder) {
    return [folder = std::move(folder)](const std::string& languageCode) -> std::unique_ptr<NameTagging> {
        return std::make_unique<HunspellNameTagger>(folder, languageCode);
    };
}

}  // namespace auren
