// SessionWordEdit: reading back the journal entry that made a transcript.

#include <charconv>
#include <cstdint>
#include <map>
#include <string_view>
#include <system_error>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"

namespace auren::SessionWordEdit {

namespace {

AurenError editedEventDamaged() {
    return AurenError::invalidInput(
        "A word edit in this meeting's event log is damaged, so the speaker labels cannot be kept on its words.");
}

std::optional<std::string> editedEventDetail(const std::map<std::string, std::string>& details,
                                             const std::string& key) {
    const auto found = details.find(key);
    if (found == details.end()) return std::nullopt;
    return found->second;
}

// A run of decimal digits that fits the integer type; nothing otherwise.
std::optional<std::int64_t> editedEventNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // std::from_chars accepts a leading minus for a signed type, so the digits are checked first;
    // this refuses "-5" here, not as a negative index later.
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone do not guarantee a fit: 9223372036854775808 is one above the largest int64 and
    // comes back as a range error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Builds the event from the details of one entry. The three keys describing the moved words go
// together: with none of them the event has no move, and with some missing or unreadable the entry
// counts as damaged and throws, so no partial move gets out.
EditedEvent editedEventOf(const std::map<std::string, std::string>& details, std::string base) {
    EditedEvent event{std::move(base)};
    if (const auto undo = editedEventDetail(details, "undo")) {
        // The key is either absent or exactly "1"; another value is damage, not a false flag.
        if (*undo != "1") throw editedEventDamaged();
        event.undo = true;
    }
    const auto segment = editedEventDetail(details, "segment");
    const auto replaced = editedEventDetail(details, "replaced");
    const auto replacement = editedEventDetail(details, "replacement");
    if (!segment && !replaced && !replacement) return event;
    const auto replacedRange = parseRange(replaced);
    const auto replacementRange = parseRange(replacement);
    if (!segment || segment->empty() || !replacedRange || !replacementRange) throw editedEventDamaged();
    event.move = ReviewWordMove{*segment, *replacedRange, *replacementRange};
    return event;
}

}  // namespace

// Walks the journal from its end, so the newest matching entry wins when several name the same
// transcript.
std::optional<EditedEvent> editedEvent(const std::string& transcriptID, const std::filesystem::path& session,
                                       const SystemEnv& env) {
    const EventJournal journal = SessionArchive::readEvents(session, env);
    for (auto event = journal.events.rbegin(); event != journal.events.rend(); ++event) {
        const auto& details = event->details;
        if (editedEventDetail(details, "transcriptID") != transcriptID) continue;
        const auto headFrom = editedEventDetail(details, "headFrom");
        // An entry with "headFrom" qualifies whatever its kind, which lets the "wordsFixed" entry
        // of a revert be found here too; without it, the entry must be a transcript edit.
        if (!headFrom && event->kind != MeetingEventKind::transcriptEdited) continue;
        const auto base = headFrom ? headFrom : editedEventDetail(details, "base");
        // The search ends at the newest qualifying entry even when it names no base; older ones
        // are not tried.
        if (!base) return std::nullopt;
        return editedEventOf(details, *base);
    }
    return std::nullopt;
}

// Reads "first-end" as a half-open range: "3-5" gives {3, 5}, covering 3 and 4, and "4-4" is a
// valid empty range. "5-3", "3-" and "1-2-3" give nothing.
std::optional<HalfOpenRange> parseRange(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::size_t hyphen = text->find('-');
    if (hyphen == std::string::npos || text->find('-', hyphen + 1) != std::string::npos) return std::nullopt;
    const std::string_view whole(*text);
    const auto lower = editedEventNumber(whole.substr(0, hyphen));
    const auto upper = editedEventNumber(whole.substr(hyphen + 1));
    if (!lower || !upper || *upper < *lower) return std::nullopt;
    return HalfOpenRange{*lower, *upper};
}

}  // namespace auren::SessionWordEdit
