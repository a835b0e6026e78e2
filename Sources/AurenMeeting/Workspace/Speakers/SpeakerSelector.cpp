/*
 * Resolves typed text to a speaker by trying ever looser comparisons, and reads the arguments that
 * ask for a new speaker. The speaker function trims the text, returns at once on an exact id, then
 * gathers the matches of each looser step and lets unique judge them in order. The first step with
 * a match decides, so the order of the steps is part of the behaviour. Refusals for empty or
 * unmatched text end with the list from candidates, which shows the numbers that ordinal reads.
 */
#include "AurenMeeting/Workspace/Speakers/SpeakerSelector.hpp"

#include <charconv>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"
#include "AurenSpeakers/Projection/SameNameSpeakers.hpp"

namespace auren::SpeakerSelector {

namespace {

// Equal ignoring case: full case folding, no locale, nothing else folded.
bool selectorSameIgnoringCase(std::string_view a, std::string_view b) {
    return Unicode::caseFolded(a) == Unicode::caseFolded(b);
}

// The part of an id after its first colon; nothing without a colon.
std::optional<std::string_view> selectorIDTail(std::string_view id) {
    const auto colon = id.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // Later colons stay in the tail, so a:b:c gives b:c, and an id ending in its only colon gives
    // an empty tail.
    return id.substr(colon + 1);
}

// "<id>", with " (<label>)" when the label is not the id.
std::string selectorSpeakerEntry(const ProjectedSpeaker& speaker) {
    if (speaker.label == speaker.id) return speaker.id;
    return speaker.id + " (" + speaker.label + ")";
}

template <class Match>
std::vector<const ProjectedSpeaker*> selectorMatching(const SpeakerProjection& projection, Match match) {
    // The pointers refer into the projection's speakers, so they hold only while it lives
    // unchanged.
    std::vector<const ProjectedSpeaker*> found;
    for (const ProjectedSpeaker& speaker : projection.speakers) {
        if (match(speaker)) found.push_back(&speaker);
    }
    return found;
}

// The text after its first `count` code points when those, lower-cased,
// are `word`; nothing otherwise.
std::optional<std::string_view> selectorAfterWord(std::string_view text, std::string_view word, std::size_t count) {
    // Counts code points but moves in bytes, because the cut has to fall between whole characters.
    std::size_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto scalar = Scalars::at(text, offset);
        if (scalar.length == 0) return std::nullopt;
        offset += scalar.length;
    }
    if (Unicode::lowercased(text.substr(0, offset)) != word) return std::nullopt;
    // Empty but present when the text is exactly the word; newSpeakerName relies on telling that
    // from no match.
    return text.substr(offset);
}

}  // namespace

std::optional<std::string> unique(const std::vector<const ProjectedSpeaker*>& matches, const std::string& query) {
    if (matches.empty()) return std::nullopt;
    if (matches.size() == 1) return matches.front()->id;
    // Ambiguity is refused here rather than passed on, so a looser step cannot settle it by
    // chance.
    throw AurenError::invalidInput("\u201C" + query + "\u201D matches more than one speaker: " +
                                   joined(matches, ", ", [](const ProjectedSpeaker* s) {
                                       return selectorSpeakerEntry(*s);
                                   }) +
                                   ". Use the full ID.");
}

std::optional<std::int64_t> ordinal(std::string_view text) {
    std::string_view digits = selectorAfterWord(text, "speaker", 7).value_or(text);
    // The sizes differ only when the word was removed, so spaces are skipped only after it:
    // "speaker 2" leaves " 2" and then "2", while " 2" alone is refused below.
    if (digits.size() != text.size()) {
        while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    // Keeps out a minus sign, which from_chars would accept.
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number beyond 64 bits ends here and counts as no ordinal.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string candidates(const std::vector<ProjectedSpeaker>& speakers) {
    if (speakers.empty()) return "This meeting has no listed speakers; use unknown.";
    return "Speakers: " +
           joined(speakers, ", ",
                  [](const ProjectedSpeaker& s) { return std::to_string(s.ordinal) + " " + selectorSpeakerEntry(s); }) +
           ", or unknown.";
}

SpeakerTarget speaker(std::string_view typed, const SpeakerProjection& projection) {
    const std::string text = Unicode::trimmedWhitespace(typed);
    if (text.empty()) throw AurenError::invalidInput("Name a speaker. " + candidates(projection.speakers));
    for (const ProjectedSpeaker& s : projection.speakers) {
        if (s.id == text) return SpeakerTarget::speaker(s.id);
    }
    std::vector<std::vector<const ProjectedSpeaker*>> steps;
    steps.push_back(selectorMatching(projection, [&](const ProjectedSpeaker& s) {
        return selectorSameIgnoringCase(s.id, text);
    }));
    steps.push_back(selectorMatching(projection, [&](const ProjectedSpeaker& s) {
        const auto tail = selectorIDTail(s.id);
        return tail && !tail->empty() && *tail == text;
    }));
    steps.push_back(selectorMatching(projection, [&](const ProjectedSpeaker& s) {
        const auto tail = selectorIDTail(s.id);
        return tail && !tail->empty() && selectorSameIgnoringCase(*tail, text);
    }));
    // Comes before the name step, so typing 2 picks speaker number 2 even if another speaker is
    // named "2".
    if (const auto wanted = ordinal(text)) {
        steps.push_back(selectorMatching(projection, [&](const ProjectedSpeaker& s) { return s.ordinal == *wanted; }));
    }
    // Text without a key adds no step; otherwise two absent keys would compare equal and match
    // speakers that have none.
    if (const auto key = SameNameSpeakers::key(text)) {
        steps.push_back(selectorMatching(projection, [&](const ProjectedSpeaker& s) {
            return SameNameSpeakers::key(s.name) == key;
        }));
    }
    for (const auto& matches : steps) {
        if (auto id = unique(matches, text)) return SpeakerTarget::speaker(std::move(*id));
    }
    // Checked last, so a speaker whose id or name is "unknown" is still found first.
    if (Unicode::caseFolded(text) == "unknown") return SpeakerTarget::unknown();
    throw AurenError::invalidInput("No speaker matches \u201C" + text + "\u201D. " + candidates(projection.speakers));
}

std::optional<NewSpeaker> newSpeakerName(std::string_view typed) {
    const std::string text = Unicode::trimmedWhitespace(typed);
    // True only for a match with nothing left over: "new" passes, while "newton" leaves "ton" and
    // also fails the next test, whose fourth character must be a colon.
    if (selectorAfterWord(text, "new", 3) == std::string_view()) return NewSpeaker{};
    if (const auto rest = selectorAfterWord(text, "new:", 4)) {
        return NewSpeaker{cleanName(std::string(*rest))};
    }
    return std::nullopt;
}

}  // namespace auren::SpeakerSelector
