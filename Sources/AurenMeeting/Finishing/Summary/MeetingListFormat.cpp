/*
 * Turns session summaries into the texts, groups and badges of the meeting list, and filters rows
 * by a search query. The functions keep no state between calls. Those that depend on dates hand
 * over to a `MeetingListTexts` built from the caller's time, calendar and locale, while durations,
 * people and badges are worded here in fixed English.
 */
#include "AurenMeeting/Finishing/Summary/MeetingListFormat.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>


#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingListSearchForm.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingListTexts.hpp"

namespace auren::MeetingListFormat {

namespace {

// Pads with zeros on the left, so 5 with two digits gives "05". The zeros would go before a minus
// sign, so padding suits only values of zero or more. The buffer holds any 64-bit number, which
// needs at most 20 characters.
void appendMeetingListNumber(std::string& text, std::int64_t value, int minimumDigits = 1) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    const auto count = static_cast<int>(end - digits.data());
    if (count < minimumDigits) text.append(static_cast<std::size_t>(minimumDigits - count), '0');
    text.append(digits.data(), end);
}

std::string meetingListNumber(std::int64_t value) {
    std::string text;
    appendMeetingListNumber(text, value);
    return text;
}

// Splits at Unicode whitespace and drops empty pieces, so " ab  c" gives "ab" and "c". The results
// are views into `query` and are valid only as long as its text is.
std::vector<std::string_view> meetingListWords(std::string_view query) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i < query.size();) {
        const auto scalar = Scalars::at(query, i);
        if (Unicode::isWhitespaceOrNewline(scalar.value)) {
            if (i > start) words.push_back(query.substr(start, i - start));
            start = i + scalar.length;
        }
        // Moves by whole scalars, so a multi-byte character is never cut in two.
        i += scalar.length;
    }
    if (start < query.size()) words.push_back(query.substr(start));
    return words;
}

std::optional<Badge> meetingListLiveBadge(std::optional<LiveMeetingPhase> phase) {
    if (!phase) return std::nullopt;
    switch (*phase) {
        case LiveMeetingPhase::starting: return Badge{"Starting\u2026", Badge::Kind::progress};
        case LiveMeetingPhase::recording: return Badge{"\u25CF Recording", Badge::Kind::live};
        case LiveMeetingPhase::paused: return Badge{"\u25CF Paused", Badge::Kind::paused};
        case LiveMeetingPhase::saving: return Badge{"Saving\u2026", Badge::Kind::progress};
        // A recorder in one of these phases gives no live badge, which lets `badges` go on to the
        // saved session's own state.
        case LiveMeetingPhase::saved:
        case LiveMeetingPhase::interrupted:
        case LiveMeetingPhase::failed: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Badge> meetingListStateBadge(SessionState state) {
    switch (state) {
        case SessionState::recording: return Badge{"Recording", Badge::Kind::live};
        case SessionState::processing: return Badge{"Processing", Badge::Kind::progress};
        case SessionState::interrupted: return Badge{"Interrupted", Badge::Kind::warning};
        case SessionState::audioOnly: return Badge{"Audio only", Badge::Kind::note};
        case SessionState::transcriptionIncomplete: return Badge{"Transcript incomplete", Badge::Kind::warning};
        case SessionState::incomplete: return Badge{"Incomplete", Badge::Kind::warning};
        case SessionState::failed: return Badge{"Failed", Badge::Kind::warning};
        case SessionState::damaged: return Badge{"Damaged", Badge::Kind::warning};
        case SessionState::complete:
        case SessionState::recovered: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Badge> meetingListSpeakerBadge(const SessionSummary& row) {
    switch (row.speakerState) {
        case SpeakerLabelState::running: return Badge{"Labelling speakers\u2026", Badge::Kind::progress};
        case SpeakerLabelState::notLabelled:
            // Without a transcript the missing labels are not worth a note.
            if (!row.transcriptID) return std::nullopt;
            return Badge{"Speakers not labelled", Badge::Kind::note};
        case SpeakerLabelState::failed: return Badge{"Speaker labels failed", Badge::Kind::warning};
        case SpeakerLabelState::interrupted: return Badge{"Labelling interrupted", Badge::Kind::warning};
        case SpeakerLabelState::unreadable: return Badge{"Speaker labels unreadable", Badge::Kind::warning};
        case SpeakerLabelState::none:
        case SpeakerLabelState::labelled: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string groupTitle(Date date, Date now, const icu::Calendar& calendar, const icu::Locale& locale) {
    return MeetingListTexts(now, calendar, locale).groupTitle(date);
}

// Groups appear in the order their titles first occur, and rows keep their order within a group.
// Rows titled A, B, A give A with the first and third row, then B, even though the A rows are not
// adjacent.
std::vector<Group> groups(const std::vector<SessionSummary>& rows, Date now, const icu::Calendar& calendar,
                          const icu::Locale& locale) {
    MeetingListTexts texts(now, calendar, locale);
    std::vector<Group> result;
    std::map<std::string, std::size_t> positions;
    for (const auto& row : rows) {
        std::string title = texts.groupTitle(row.createdAt);
        // `try_emplace` records the index the new group is about to get and leaves the index alone
        // for a known title. The map copies the title as its key, so the original can still be
        // moved into the group.
        const auto [position, added] = positions.try_emplace(title, result.size());
        if (added) result.push_back(Group{std::move(title), {}});
        result[position->second].meetings.push_back(row);
    }
    return result;
}

std::string shortStart(Date date, Date now, const icu::Calendar& calendar, const icu::Locale& locale) {
    return MeetingListTexts(now, calendar, locale).shortStart(date);
}

std::string detailLine(const SessionSummary& row, const std::vector<std::string>& people, Date now,
                       const icu::Calendar& calendar, const icu::Locale& locale) {
    return MeetingListTexts(now, calendar, locale).detailLine(row, people);
}

// Rounds to whole seconds before choosing the unit: 59.4 gives "59 s", 59.6 gives "1 min" and 3720
// gives "1 h 02 min". Minutes are cut, not rounded, so 119 is still "1 min".
std::string duration(double seconds) {
    if (!std::isfinite(seconds)) return "0 s";
    constexpr double largest = 1'000'000'000;
    // Negative values count as zero and huge ones are capped, which keeps the conversion to an
    // integer in range. Infinity and NaN have already returned "0 s".
    const auto n = static_cast<std::int64_t>(seconds > largest ? largest : std::round(seconds < 0 ? 0.0 : seconds));
    std::string text;
    if (n <= 59) {
        appendMeetingListNumber(text, n);
        return text + " s";
    }
    if (n <= 3599) {
        appendMeetingListNumber(text, n / 60);
        return text + " min";
    }
    appendMeetingListNumber(text, n / 3600);
    text += " h ";
    appendMeetingListNumber(text, (n / 60) % 60, 2);
    return text + " min";
}

std::optional<std::string> peopleText(const std::vector<std::string>& names) {
    switch (names.size()) {
        case 0: return std::nullopt;
        case 1: return names[0];
        case 2: return names[0] + " and " + names[1];
        case 3: return names[0] + ", " + names[1] + " and " + names[2];
        default:
            // Reached from four names up, so the count is at least 2 and the plural fits: four
            // names give the first two "and 2 others".
            return names[0] + ", " + names[1] + " and " +
                   meetingListNumber(static_cast<std::int64_t>(names.size() - 2)) + " others";
    }
}

// The order of the checks is the order of the badges. A live badge leaves room only for the
// working text; what the row says about its stored state is left out until the recorder is done.
std::vector<Badge> badges(const SessionSummary& row, std::optional<LiveMeetingPhase> livePhase,
                          const std::optional<std::string>& working, bool echoNotRemoved) {
    std::vector<Badge> result;
    const auto live = meetingListLiveBadge(livePhase);
    if (live) result.push_back(*live);
    if (working && !working->empty()) result.push_back(Badge{*working, Badge::Kind::progress});
    if (live) return result;
    if (auto state = meetingListStateBadge(row.state)) result.push_back(std::move(*state));
    if (row.audioDeleted) result.push_back(Badge{"No audio", Badge::Kind::note});
    // Tests whether `working` is set, not whether it has text. An empty string shows no badge of
    // its own but still hides the speaker and echo badges.
    if (!working) {
        if (auto speakers = meetingListSpeakerBadge(row)) result.push_back(std::move(*speakers));
    }
    if (row.languageWork) result.push_back(Badge{"Language missing", Badge::Kind::warning});
    if (echoNotRemoved && !working) result.push_back(Badge{"Echo not removed", Badge::Kind::warning});
    return result;
}

std::vector<std::string> titlesChanged(const std::map<std::string, std::string>& before,
                                       const std::vector<SessionSummary>& rows) {
    std::vector<std::string> changed;
    for (const auto& row : rows) {
        const auto stored = before.find(row.id);
        // Rows missing from `before` are not reported. Canonical comparison means that "é" stored
        // as one character or as "e" plus an accent is not a change.
        if (stored != before.end() && !Unicode::canonicallyEqual(row.displayTitle(), stored->second)) {
            changed.push_back(row.id);
        }
    }
    return changed;
}

// Every word of the query must occur somewhere, but in any order and in different fields: one may
// be in the title and another in a person's name. Parts of words match too, and a blank query
// matches every row.
bool matches(const SessionSummary& row, const std::vector<std::string>& people, std::string_view query) {
    const auto words = meetingListWords(query);
    if (words.empty()) return true;
    // Fields are joined with newlines, which no query word can contain, since the query is split
    // at them.
    std::string searched = row.displayTitle() + "\n" + row.name;
    for (const auto& person : people) searched += "\n" + person;
    if (const auto& record = row.generatedSummary) {
        searched += "\n" + record->title + "\n" + record->summary;
        for (const auto& point : record->points) searched += "\n" + point;
        for (const auto& action : record->actions) searched += "\n" + action;
    }
    // The text and each word go through the same search form, or they could not be compared byte
    // by byte.
    const std::string haystack = MeetingListSearchForm::of(searched);
    for (const auto word : words) {
        if (haystack.find(MeetingListSearchForm::of(word)) == std::string::npos) return false;
    }
    return true;
}

}  // namespace auren::MeetingListFormat
