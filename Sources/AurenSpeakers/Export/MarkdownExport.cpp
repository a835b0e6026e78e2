/*
 * Renders an ExportContent as one Markdown string: a title, a list of facts, the summary if there
 * is one, then the timeline. Meeting text is first folded onto one line and then escaped character
 * by character; text that opens a paragraph gets a second pass for marks that count only there.
 * Gaps, markers and speaker blocks become timed items, which are sorted together and thinned of
 * repeated timeline lines before they are printed. The functions share no state, and the
 * projection and summary come through the accessors of the content, so those of another transcript
 * revision are not printed.
 */
#include "AurenSpeakers/Export/MarkdownExport.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "AurenCore/Language/LanguageDisplayName.hpp"
#include "AurenCore/Session/TimelineGap.hpp"
#include "AurenCore/Session/TrackName.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenSpeakers/Export/ExportText.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"

namespace auren::MarkdownExport {

namespace {

// The characters that get a backslash wherever they stand in meeting text.
constexpr std::string_view markdownInlineEscapedCharacters = "\\`*_[]!<>&~|";
constexpr const char* markdownUnknownSpeaker = "Unknown speaker";

// Puts a backslash before each user-perceived character that is one of
// `escaped`; a listed character fused with a combining mark is another
// character and stays as it is.
std::string markdownEscape(std::string_view text, std::string_view escaped) {
    // Every listed character is ASCII, and UTF-8 uses no ASCII bytes inside longer sequences, so
    // this byte search cannot miss one. Text without any skips the walk over characters.
    if (text.find_first_of(escaped) == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    Graphemes::forEach(text, [&](std::size_t start, std::size_t end) {
        // A character of one byte stands alone: "a*b" becomes "a\*b", while "*" followed by U+0301
        // is three bytes long and is copied as it is.
        if (end - start == 1 && escaped.find(text[start]) != std::string_view::npos) out.push_back('\\');
        out.append(text.substr(start, end - start));
        return true;
    });
    return out;
}

// Meeting text on one line and escaped.
std::string markdownCleaned(std::string_view text) {
    // Folding removes the line breaks, so meeting text cannot end the heading, list item or
    // paragraph it is put into.
    return markdownEscape(ExportText::singleLine(text), markdownInlineEscapedCharacters);
}

// A label cleaned, or "Unknown speaker" when nothing is left on one line.
std::string markdownLabel(std::string_view label) {
    const std::string line = ExportText::singleLine(label);
    return line.empty() ? std::string(markdownUnknownSpeaker)
                        : markdownEscape(line, markdownInlineEscapedCharacters);
}

// The first `limit` user-perceived characters (fewer when the text is shorter).
std::vector<std::string_view> markdownLeadingCharacters(std::string_view text, std::size_t limit) {
    // The views point into `text`, which must outlive the result.
    std::vector<std::string_view> characters;
    Graphemes::forEach(text, [&](std::size_t start, std::size_t end) {
        characters.push_back(text.substr(start, end - start));
        return characters.size() < limit;
    });
    return characters;
}

// Spaces removed, at least three characters left, all one of "-", "*", "_".
bool isThematicBreak(std::string_view text) {
    std::string bare;
    for (const char c : text) {
        if (c != ' ') bare.push_back(c);
    }
    // The size is tested first, so front() is not reached on an empty string. "- - -" is reduced
    // to "---" and passes; "--" is too short.
    if (bare.size() < 3 || std::string_view("-*_").find(bare.front()) == std::string_view::npos) return false;
    return std::all_of(bare.begin(), bare.end(), [&](char c) { return c == bare.front(); });
}

// Pads with zeros to `width` digits, not counting the sign, and never cuts: 5 at width 2 gives
// "05", -44 at width 4 gives "-0044". The magnitude is taken in unsigned arithmetic because
// negating the smallest int64 would overflow.
std::string markdownPad(std::int64_t value, int width) {
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (digits.size() < static_cast<std::size_t>(width)) digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

std::optional<std::string> markdownLanguages(const Transcript& transcript) {
    // A single language is not worth a line, so the caller leaves the line out when this gives
    // nothing.
    if (!transcript.languages || transcript.languages->size() < 2) return std::nullopt;
    std::string names;
    for (const auto& code : *transcript.languages) {
        if (!names.empty()) names += ", ";
        names += markdownCleaned(languageDisplayName(code));
    }
    return names;
}

std::optional<std::string> markdownParticipants(const SpeakerProjection* projection) {
    if (projection == nullptr) return std::nullopt;
    // Pointers into the projection are sorted instead of the speakers, so the projection must stay
    // in place while this runs.
    std::vector<const ProjectedSpeaker*> speaking;
    for (const auto& speaker : projection->speakers) {
        if (speaker.turnCount > 0) speaking.push_back(&speaker);
    }
    if (speaking.empty()) return std::nullopt;
    // NaN counts as 0 for sorting only, since comparing NaN would break the ordering stable_sort
    // requires; the printed duration still gets the stored value. Speakers with equal talk time
    // keep the projection's order.
    const auto talk = [](const ProjectedSpeaker* s) { return std::isnan(s->talkSeconds) ? 0.0 : s->talkSeconds; };
    std::stable_sort(speaking.begin(), speaking.end(),
                     [&](const ProjectedSpeaker* a, const ProjectedSpeaker* b) { return talk(a) > talk(b); });
    std::string list;
    for (const ProjectedSpeaker* speaker : speaking) {
        if (!list.empty()) list += ", ";
        list += markdownLabel(speaker->label) + " (" + TimeFormat::duration(speaker->talkSeconds) + ")";
    }
    return list;
}

// One finished paragraph with its sort key. At equal times the lower rank comes first, and the
// rank also decides whether a repeated text may be dropped.
struct MarkdownTranscriptItem {
    double time = 0;
    int rank = 0;  // 0 gap, 1 marker, 2 speaker block
    std::string text;
};

std::vector<std::string> markdownParagraphs(const ExportContent& content) {
    std::vector<MarkdownTranscriptItem> items;
    items.reserve(content.gaps.size() + content.markers.size() + content.blocks.size());
    // One stretch missing on both tracks reads as missing on no track in
    // particular, so that its two gaps give one line.
    std::map<std::tuple<std::string, double, double>, std::set<std::optional<std::string>>> tracksOfStretch;
    // Stretches match only when reason, start and end are exactly equal. If both tracks lack 60 to
    // 90 for the same reason, the set holds two tracks, both gaps get the same wording without a
    // track, and the last loop keeps one of them.
    for (const auto& gap : content.gaps) tracksOfStretch[{gap.reason.rawValue, gap.start, gap.end}].insert(gap.track);
    for (const auto& gap : content.gaps) {
        // Jitter is no gap, and a line from one clock time to the same one
        // would tell a gap of no time: neither is shown (the JSON keeps them).
        const std::string from = TimeFormat::clock(gap.start);
        const std::string to = TimeFormat::clock(gap.end);
        if (!(gap.end - gap.start > TimelineGap::shortestSeconds) || from == to) continue;
        const bool onSeveralTracks = tracksOfStretch[{gap.reason.rawValue, gap.start, gap.end}].size() > 1;
        const std::string words = gapText(gap.reason, onSeveralTracks ? std::nullopt : gap.track);
        // The brackets and underscores are meant as markup and stay unescaped; the words need no
        // escaping because gapText returns only fixed phrases.
        items.push_back({gap.start, 0, "_[" + words + " " + from + "\u2013" + to + "]_"});
    }
    for (const auto& marker : content.markers) {
        std::string text = "_[Marker " + TimeFormat::clock(marker.at);
        // A label of nothing but spaces or control characters counts as absent, which avoids a
        // dangling colon.
        if (marker.label && !ExportText::singleLine(*marker.label).empty()) text += ": " + markdownCleaned(*marker.label);
        items.push_back({marker.at, 1, text + "]_"});
    }
    for (const auto& block : content.blocks) {
        std::string text = "**" + markdownLabel(block.speakerLabel) + "** \u00B7 " + TimeFormat::clock(block.start);
        if (!block.overlapWith.empty()) {
            text += " \u00B7 overlapping with ";
            for (std::size_t i = 0; i < block.overlapWith.size(); ++i) {
                if (i > 0) text += ", ";
                text += markdownLabel(block.overlapWith[i]);
            }
        }
        // The inline pass must come first. It already puts a backslash before a leading "*", "_",
        // "[", "<", ">", "`" or "~", and the second pass leaves text starting with a backslash
        // alone, so nothing is escaped twice; what remains for it are starts such as "#", "-", "+"
        // and "1.".
        text += "\n\n" + escapeParagraphStart(markdownCleaned(block.text));
        // A block with a NaN start goes to the end, as NaN in the comparison below would give no
        // valid order.
        const double time = std::isnan(block.start) ? std::numeric_limits<double>::infinity() : block.start;
        items.push_back({time, 2, std::move(text)});
    }
    std::stable_sort(items.begin(), items.end(), [](const MarkdownTranscriptItem& a, const MarkdownTranscriptItem& b) {
        if (a.time != b.time) return a.time < b.time;
        return a.rank < b.rank;
    });
    std::vector<std::string> kept;
    std::set<std::string> timelineLines;
    for (auto& item : items) {
        // Only gap and marker lines are dropped as repeats; two speaker blocks with identical text
        // both stay. The set keeps its own copy, so the text can be moved out afterwards.
        if (item.rank < 2 && !timelineLines.insert(item.text).second) continue;
        kept.push_back(std::move(item.text));
    }
    return kept;
}

}  // namespace

std::string title(std::string_view name) {
    std::string text = markdownCleaned(name);
    if (text.empty()) return "Meeting";
    // Markdown takes "#" signs at the end of a heading as its closing marks and hides them, so
    // "Sprint #" is written "Sprint \#". One backslash before the last sign is enough, and it is
    // added only if that sign is a character of its own.
    if (text.back() == '#') {
        std::size_t lastStart = 0;
        Graphemes::forEach(text, [&](std::size_t start, std::size_t) {
            lastStart = start;
            return true;
        });
        if (lastStart == text.size() - 1) text.insert(lastStart, "\\");
    }
    return text;
}

// Keeps one line of text from being read as a heading, quote, list, rule, code fence or link
// definition. The backslash goes before the first character, except for numbered lists, where it
// goes before the delimiter.
std::string escapeParagraphStart(std::string_view text) {
    if (text.empty()) return std::string(text);
    constexpr std::size_t enough = 12;  // nine digits, a delimiter, what follows, and one to see the end
    const std::vector<std::string_view> chars = markdownLeadingCharacters(text, enough);
    // Past the end this gives an empty view, which equals none of the marks, so the tests below
    // need no bounds checks.
    const auto at = [&](std::size_t i) { return i < chars.size() ? chars[i] : std::string_view(); };
    // A full set of twelve may be cut from longer text, so only a shorter one proves that the text
    // ends here.
    const auto endsAt = [&](std::size_t i) { return i == chars.size() && chars.size() < enough; };
    const std::string escaped = "\\" + std::string(text);
    const std::string_view c = chars[0];

    if (c == "#") {
        std::size_t n = 0;
        while (n < chars.size() && chars[n] == "#") ++n;
        // One to six signs followed by a space or the end make a heading: "## Plan" is escaped,
        // "#tag" and seven signs are not.
        return n <= 6 && (endsAt(n) || at(n) == " ") ? escaped : std::string(text);
    }
    if (c == ">" || c == "<") return escaped;
    // A line such as "[a]: b" defines a link and would vanish from the rendered page.
    if (c == "[") return text.find("]:") != std::string_view::npos ? escaped : std::string(text);
    if (c == "-" || c == "+" || c == "*") {
        // "- item" is escaped, "-5 degrees" is not; the last test catches rules such as "---",
        // which have no space after the first mark.
        return chars.size() == 1 || at(1) == " " || isThematicBreak(text) ? escaped : std::string(text);
    }
    if (c == "_") return isThematicBreak(text) ? escaped : std::string(text);
    if (c == "`" || c == "~") return at(1) == c && at(2) == c ? escaped : std::string(text);

    std::size_t digits = 0;
    while (digits < chars.size() && chars[digits].size() == 1 && chars[digits][0] >= '0' && chars[digits][0] <= '9') {
        ++digits;
    }
    if (digits >= 1 && digits <= 9 && (at(digits) == "." || at(digits) == ")") &&
        (endsAt(digits + 1) || at(digits + 1) == " ")) {
        // A backslash before a digit would be printed, so "12. May" becomes "12\. May". Each digit
        // is one byte, so the count serves as a byte offset. "3.5" is kept because no space
        // follows the point, and so are numbers of ten or more digits.
        return std::string(text.substr(0, digits)) + "\\" + std::string(text.substr(digits));
    }
    return std::string(text);
}

std::string summarySection(const ExportSummary& summary) {
    std::string text = "\n## Summary\n\n";
    text += escapeParagraphStart(markdownCleaned(summary.summary)) + "\n";
    const auto list = [&](const char* heading, const std::vector<std::string>& entries) {
        std::vector<std::string> cleaned;
        for (const auto& entry : entries) {
            std::string line = markdownCleaned(entry);
            if (!line.empty()) cleaned.push_back(std::move(line));
        }
        // The heading goes too when no entry has any text left after cleaning.
        if (cleaned.empty()) return;
        text += "\n**" + std::string(heading) + "**\n\n";
        for (const auto& line : cleaned) text += "- " + line + "\n";
    };
    list("Key points", summary.points);
    list("Action items", summary.actions);
    text += "\n_Written on this computer by " + markdownCleaned(summary.model) + " from the transcript; it can be wrong._\n";
    return text;
}

// The track matters only for unavailable audio. An absent track equals neither name and gets the
// general wording, which markdownParagraphs relies on to merge gaps; any reason not tested here
// reads "Audio gap".
std::string gapText(const GapReason& reason, const std::optional<std::string>& track) {
    if (reason == GapReason::paused) return "Recording paused";
    if (reason == GapReason::sleep) return "No audio: computer was asleep";
    if (reason == GapReason::deviceChanged || reason == GapReason::captureRestarted) return "Audio restarted";
    if (reason == GapReason::audioUnavailable) {
        if (track == TrackName::microphone) return "No audio: microphone unavailable";
        if (track == TrackName::system) return "No audio: system audio unavailable";
        return "Audio unavailable";
    }
    return "Audio gap";
}

std::pair<std::string, std::string> localDateAndTime(Date date, std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone* zone = icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size()))));
    // The calendar owns the zone from here on, so it must not be deleted in this function.
    icu::GregorianCalendar calendar(zone, icu::Locale::getRoot(), status);  // adopts the zone
    // Rounding down keeps times before 1970 in their own minute: half a millisecond before the
    // epoch becomes -1, not 0.
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
    calendar.setTime(static_cast<UDate>(milliseconds), status);
    const auto field = [&](UCalendarDateFields which) -> std::int64_t {
        // A failure does not stop the export: every field reads 0, which gives "0000-01-00" and
        // "00:00".
        if (U_FAILURE(status)) return 0;
        UErrorCode fieldStatus = U_ZERO_ERROR;
        const int32_t value = calendar.get(which, fieldStatus);
        return U_FAILURE(fieldStatus) ? 0 : value;
    };
    // ICU counts months from 0, so January needs the added 1.
    const std::string day = markdownPad(field(UCAL_YEAR), 4) + "-" + markdownPad(field(UCAL_MONTH) + 1, 2) + "-" +
                            markdownPad(field(UCAL_DATE), 2);
    const std::string time = markdownPad(field(UCAL_HOUR_OF_DAY), 2) + ":" + markdownPad(field(UCAL_MINUTE), 2);
    return {day, time};
}

std::string render(const ExportContent& content) {
    const ExportDocument& document = content.document;
    std::string heading = document.metadata.name;
    // The first source that applies is final: a heading that is set but blank gives "Meeting", not
    // the summary's title or the name.
    if (document.heading) {
        heading = *document.heading;
    } else if (content.summary() != nullptr && content.summary()->titleIsHeading) {
        heading = content.summary()->title;
    }
    std::string text = "# " + title(heading) + "\n\n";
    const auto [day, time] = localDateAndTime(document.metadata.createdAt, document.metadata.timeZone);
    text += "- Date: " + day + "\n";
    text += "- Started: " + time + "\n";
    text += "- Duration: " + TimeFormat::duration(document.metadata.durationSeconds) + "\n";
    if (const auto languages = markdownLanguages(document.transcript)) text += "- Languages: " + *languages + "\n";
    if (const auto participants = markdownParticipants(content.projection())) {
        text += "- Participants: " + *participants + "\n";
    }
    // The transcript gets its own heading only to set it apart from a summary; otherwise its
    // paragraphs follow the facts directly.
    if (content.summary() != nullptr) text += summarySection(*content.summary()) + "\n## Transcript\n";
    // The text so far ends in a line feed, so the leading one makes the blank line that separates
    // paragraphs.
    for (const auto& paragraph : markdownParagraphs(content)) text += "\n" + paragraph + "\n";
    return text;
}

}  // namespace auren::MarkdownExport
