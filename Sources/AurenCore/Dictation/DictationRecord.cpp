/*
 * Turns what is known when a dictation ends into one record, and that record into the wording the
 * history shows and into JSON. While a dictation ends, endText settles the text and the count of
 * changed words, and Outcome::afterFailure or notWritten describes a write that went wrong; the
 * constructor then cleans these values and counts the words. The text methods, badge and matches
 * work from the stored fields on each call and keep nothing. Because a record read from JSON skips
 * the constructor's rules, helpers such as wholeSeconds must cope with odd stored values
 * themselves.
 */
#include "AurenCore/Dictation/DictationRecord.hpp"

#include <cmath>
#include <limits>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "AurenCore/Dictation/WordDiff.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

using nlohmann::json;

namespace {

using Unicode::trimmedWhitespace;

// The text that remains to be written after `written` when the rest is known:
// both joined and trimmed, absent when nothing is left.
std::optional<std::string> finalText(const std::string& written, const std::optional<std::string>& rest) {
    // An absent rest means the remainder is unknown, so no complete text can be given; endText
    // then falls back to the recognised text.
    if (!rest) return std::nullopt;
    std::string text = trimmedWhitespace(written + *rest);
    if (text.empty()) return std::nullopt;
    return text;
}

// A failure reason as a sentence of its own: trimmed, without the old "use
// Copy Result" advice (the texts add their own), ending in a full stop unless
// it ends in one of . ! ?
std::optional<std::string> sentence(const std::optional<std::string>& reason) {
    if (!reason) return std::nullopt;
    std::string text = trimmedWhitespace(*reason);
    if (text.empty()) return std::nullopt;
    // The semicolon form has to come first: " use Copy Result." also matches its end and would
    // leave the semicolon behind. "Field is locked; use Copy Result." becomes "Field is locked"
    // here and gets its full stop back below.
    for (const std::string_view ending : {"; use Copy Result.", " Use Copy Result.", " use Copy Result."}) {
        if (text.ends_with(ending)) text.resize(text.size() - ending.size());
    }
    // The empty test guards back(), which needs at least one character.
    if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
    return text;
}

// Only exactly 1 takes the singular, so 0 gives "0 words".
std::string plural(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Seconds rounded half away from zero; values from an edited file that are not
// finite or do not fit stay at 0 or at the nearest end of the range.
std::int64_t wholeSeconds(double seconds) {
    // NaN must be caught first: it compares false with both limits below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(seconds)) return 0;
    const double rounded = std::round(seconds);
    // As a double this literal is 2^63, one more than the largest int64, so the test needs >= to
    // keep that value away from the cast.
    if (rounded >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

}  // namespace

// MARK: - Outcome, fixes, audio

bool DictationRecord::Outcome::wasWritten() const noexcept {
    return (kind == OutcomeKind::inserted || kind == OutcomeKind::typed) && !partial;
}

// The checks run from least to most known. Without a rest nothing can be said about the field, so
// the flags and the reason are dropped for the fixed transcriptDiffers outcome.
DictationRecord::Outcome DictationRecord::Outcome::afterFailure(const std::string& reason,
                                                                const std::optional<std::string>& rest,
                                                                bool wroteAny, bool typed, bool unverified,
                                                                bool targetMoved) {
    if (!rest) return transcriptDiffers;
    if (wroteAny && unverified) return {OutcomeKind::unverified, reason, true};
    // When only blanks were left, the whole text counts as written, so the failure is reported as
    // a success without a reason. With a rest of " " and typed true the result is typed, not
    // partial.
    if (wroteAny && Unicode::isBlank(*rest)) return {typed ? OutcomeKind::typed : OutcomeKind::inserted, std::nullopt, false};
    return notWritten(reason, unverified, targetMoved, wroteAny);
}

// Doubt about what reached the field outranks a moved target: with both flags set the kind is
// unverified. The reason is stored for each kind, though resultText does not show it for all of
// them.
DictationRecord::Outcome DictationRecord::Outcome::notWritten(std::optional<std::string> reason, bool unverified,
                                                              bool targetMoved, bool partial) {
    const OutcomeKind kind = unverified    ? OutcomeKind::unverified
                             : targetMoved ? OutcomeKind::targetChanged
                                           : OutcomeKind::needsCopy;
    return {kind, std::move(reason), partial};
}

bool DictationRecord::Fixes::isEmpty() const noexcept {
    return !fillersRemoved && corrections == 0 && aiChangedWords == 0 && codeSpans == 0;
}

DictationRecord::Audio::Audio(std::string file, double seconds)
    : file(std::move(file)), seconds(std::isfinite(seconds) && seconds >= 0 ? seconds : 0) {}

std::string DictationRecord::Audio::fileName(const UUID& id) { return id.uuidString() + ".m4a"; }

// MARK: - Construction

DictationRecord::DictationRecord(Parts parts)
    : schemaVersion(currentSchemaVersion),
      id(parts.id),
      date(parts.date),
      app(std::move(parts.app)),
      language(std::move(parts.language)),
      text(std::move(parts.text)),
      heard(std::move(parts.heard)),
      fixes(parts.fixes),
      outcome(std::move(parts.outcome)),
      seconds(std::isfinite(parts.seconds) && parts.seconds >= 0 ? parts.seconds : 0),
      audio(std::move(parts.audio)) {
    // The test reads the member outcome because parts.outcome has already been moved from. A blank
    // remainder is dropped, so copyText then offers the whole text.
    if (parts.unwritten && !Unicode::isBlank(*parts.unwritten) && this->outcome.partial)
        this->unwritten = std::move(parts.unwritten);
    // Counts from the member, since parts.text was moved into it above and no longer holds the
    // text. A count given by the caller is taken unchecked.
    this->words = parts.words ? *parts.words : wordCount(this->text);
    if (parts.terminal == true) this->terminal = true;
}

std::int64_t DictationRecord::wordCount(std::string_view text) {
    if (text.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    // Without an ICU word iterator the count comes from WordDiff's own split, so the record still
    // gets a number.
    if (U_FAILURE(status) || !iterator) return static_cast<std::int64_t>(WordDiff::words(text).size());
    iterator->setText(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))));
    std::int64_t count = 0;
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE) {
        // The status describes the segment that ended at the boundary just reached. Segments in
        // the NONE range are spaces and punctuation; letters, numbers, kana and ideographs lie
        // outside it. "Hello, world 42." has three that count.
        const int32_t rule = iterator->getRuleStatus();
        if (rule < UBRK_WORD_NONE || rule >= UBRK_WORD_NONE_LIMIT) ++count;
    }
    return count;
}

// Picks the text to keep from three sources: the fixed text when a fix changed something and its
// full form is known, the live inserted text when recognition came back blank, and otherwise the
// recognised text. The change count is 0 unless the fixed text is the one returned.
DictationRecord::EndText DictationRecord::endText(const std::string& recognized, bool fixChanged,
                                                  const std::string& fixedWritten,
                                                  const std::optional<std::string>& rest,
                                                  const std::string& inserted, const std::optional<Written>& coded) {
    // A blank final transcript must not wipe out words already put in the field while the user
    // spoke, so the recognised text is not used in this branch.
    if (Unicode::isBlank(recognized) && !Unicode::isBlank(inserted)) {
        if (fixChanged && !Unicode::isBlank(fixedWritten)) {
            // The fix is measured against the text just before it, with spoken code already
            // converted when that is known, so that code conversion is not counted as a change by
            // the model.
            const std::string& base = coded && !Unicode::isBlank(coded->written) ? coded->written : inserted;
            return {fixedWritten, WordDiff::changedWordCount(base, fixedWritten)};
        }
        return {inserted, 0};
    }
    if (fixChanged) {
        if (const auto fixed = finalText(fixedWritten, rest)) {
            std::optional<std::string> base;
            // base can stay absent even with coded given, when its rest is unknown or nothing is
            // left after trimming; the count then compares with the recognised text.
            if (coded) base = finalText(coded->written, coded->rest);
            return {*fixed, WordDiff::changedWordCount(base ? *base : recognized, *fixed)};
        }
    }
    return {recognized, 0};
}

// MARK: - Derived values

const std::string& DictationRecord::copyText() const noexcept { return unwritten ? *unwritten : text; }

// Both sides go through the same normalisation, so a difference that it removes does not earn the
// "Fixed" badge.
bool DictationRecord::wasFixed() const { return WordDiff::normalized(text) != WordDiff::normalized(heard); }

std::string DictationRecord::resultText() const {
    const std::string appName = app ? *app : "the app";
    const std::string reason = sentence(outcome.reason).value_or("The field could not be written.");
    // A partial outcome can lack unwritten, as the constructor drops a blank one. Copy then gives
    // the whole text, and pasting it could repeat what is already in the field, hence the advice
    // to check first.
    const std::string tail =
        unwritten ? "Use Copy for the rest." : "Check the field before using Copy; it has the whole text.";
    const std::string partlyWritten = "Partly written into " + appName + " \u2014 ";

    switch (outcome.kind) {
        case OutcomeKind::inserted:
        case OutcomeKind::typed:
            // afterFailure and notWritten never pair these two kinds with partial, but a stored
            // record or another caller may.
            if (outcome.partial) return partlyWritten + reason + " " + tail;
            return (outcome.kind == OutcomeKind::inserted ? "Inserted into " : "Typed into ") + appName;
        case OutcomeKind::needsCopy:
            if (outcome.partial) return partlyWritten + reason + " " + tail;
            return "Not inserted \u2014 " + reason + " Use Copy.";
        // Neither the reason nor partial is shown here: what the field holds is uncertain either
        // way.
        case OutcomeKind::unverified:
            return "Unverified \u2014 check " + appName + " before using Copy.";
        case OutcomeKind::targetChanged:
            if (outcome.partial) return partlyWritten + "then the app or field changed. " + tail;
            return "Not inserted \u2014 the app or field changed before Murmel could write. Use Copy.";
    }
    return {};
}

// Joins the parts that apply with a middle dot. Three words changed by the model plus removed
// fillers give "The local model changed 3 words · fillers removed".
std::string DictationRecord::fixesText() const {
    std::string text;
    const auto add = [&](const std::string& part) {
        if (!text.empty()) text += " \u00B7 ";
        text += part;
    };
    if (fixes.aiChangedWords >= 1) add("The local model changed " + plural(fixes.aiChangedWords, "word", "words"));
    if (fixes.codeSpans >= 1) {
        add(plural(fixes.codeSpans, "spoken path or command", "spoken paths or commands") + " as code");
    }
    if (fixes.corrections >= 1) add(plural(fixes.corrections, "correction", "corrections"));
    if (fixes.fillersRemoved) add("fillers removed");
    return text.empty() ? "None" : text;
}

// Rounds only for display; 12 words in 4.5 seconds read "12 words · 5 seconds".
std::string DictationRecord::lengthText() const {
    return plural(words, "word", "words") + " \u00B7 " + plural(wholeSeconds(seconds), "second", "seconds");
}

// The order of the tests decides: an unverified outcome keeps its badge even when partial, and
// "Fixed" is reached only by text that was wholly inserted or typed.
std::optional<std::string> DictationRecord::badge() const {
    if (outcome.kind == OutcomeKind::unverified) return "Unverified";
    if (outcome.kind == OutcomeKind::targetChanged || outcome.kind == OutcomeKind::needsCopy || outcome.partial) {
        return "Not inserted";
    }
    if (wasFixed()) return "Fixed";
    return std::nullopt;
}

bool DictationRecord::matches(std::string_view query) const {
    const std::string needle = trimmedWhitespace(query);
    if (needle.empty()) return true;
    // A needle that folds to nothing (a lone accent) is found nowhere.
    const std::string form = Unicode::foldedForSearch(needle);
    if (form.empty()) return false;
    // Query and field are folded the same way before comparing. Each field is searched on its own,
    // so a query cannot match across the end of one and the start of another.
    const auto contains = [&](std::string_view haystack) {
        return Unicode::foldedForSearch(haystack).find(form) != std::string::npos;
    };
    return contains(text) || contains(heard) || (app && contains(*app));
}

// MARK: - JSON

nlohmann::json DictationRecord::writtenID(const UUID& id) { return nlohmann::json(id.uuidString()); }

UUID DictationRecord::readID(const JSONReader& reader) {
    const auto text = reader.decode<std::string>();
    const auto id = UUID::parse(text);
    // The dereference below relies on fail not returning, because id is empty here.
    if (!id) reader.fail("Attempted to decode UUID from invalid UUID string.");
    return *id;
}

constexpr auto dictationRecordOutcomeFields = AUREN_JSON_FIELDS(DictationRecord::Outcome, kind, reason, partial);

AUREN_JSON_TREE_FUNCTIONS(DictationRecord::Outcome, dictationRecordOutcomeFields)

// Lines written before code spans were counted have no `codeSpans`.
constexpr auto dictationRecordFixesFields =
    std::tuple_cat(AUREN_JSON_FIELDS(DictationRecord::Fixes, fillersRemoved, corrections, aiChangedWords),
                   std::tuple{JSONFields::defaulted("codeSpans", &DictationRecord::Fixes::codeSpans, std::int64_t{0})});

AUREN_JSON_TREE_FUNCTIONS(DictationRecord::Fixes, dictationRecordFixesFields)

constexpr auto dictationRecordAudioFields = AUREN_JSON_FIELDS(DictationRecord::Audio, file, seconds);

AUREN_JSON_TREE_FUNCTIONS(DictationRecord::Audio, dictationRecordAudioFields)

// Values are read as stored: none of the rules of a new record apply, and the
// schema version is the history file's business.
constexpr auto dictationRecordFields = std::tuple_cat(
    AUREN_JSON_FIELDS(DictationRecord, schemaVersion),
    std::tuple{JSONFields::coded("id", &DictationRecord::id, &DictationRecord::writtenID, &DictationRecord::readID)},
    AUREN_JSON_FIELDS(DictationRecord, date, app, language, text, unwritten, heard, fixes, outcome, seconds, words,
                      audio, terminal));

// The list above names each data member of the record, so a member added to the struct needs an
// entry there as well.
AUREN_JSON_TREE_FUNCTIONS(DictationRecord, dictationRecordFields)

}  // namespace auren
