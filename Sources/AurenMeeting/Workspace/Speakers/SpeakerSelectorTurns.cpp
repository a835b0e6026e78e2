// The turn, time and split steps of the speaker selector.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerSelector.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::SpeakerSelector {

namespace {

// A plain range check involves no locale, and the bytes of non-ASCII characters simply fail it.
bool turnSelectorIsDigit(char c) { return c >= '0' && c <= '9'; }

// The pieces of `text` between every `separator`, empty ones kept.
std::vector<std::string_view> turnSelectorPieces(std::string_view text, char separator) {
    // There is at least one piece, even for empty text, so callers may read the first without
    // checking. "12:" gives "12" and an empty piece.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto found = text.find(separator, start);
        if (found == std::string_view::npos) break;
        pieces.push_back(text.substr(start, found - start));
        start = found + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// "<id> (<track>, <start>–<end>)".
std::string turnSelectorSpan(const ProjectedTurn& turn) {
    return turn.id + " (" + turn.track + ", " + TimeFormat::clock(turn.start) + "\u2013" + TimeFormat::clock(turn.end) +
           ")";
}

// The turn's words in span order: segment, index and start time.
struct TurnSelectorWord {
    WordRef ref;
    double start = 0;
};

// Lists the words that the transcript really holds, which can be fewer than the spans' lengths add
// up to.
std::vector<TurnSelectorWord> turnSelectorWords(const ProjectedTurn& turn, const Transcript& transcript) {
    std::map<std::string, const TranscriptSegment*> segments;
    // Should two segments share an id, emplace keeps the first. The pointers refer into the
    // transcript.
    for (const TranscriptSegment& segment : transcript.segments) segments.emplace(segment.id, &segment);
    std::vector<TurnSelectorWord> words;
    for (const WordSpan& span : turn.spans) {
        const auto found = segments.find(span.segmentID);
        // A span whose segment is not in the transcript adds no words.
        if (found == segments.end()) continue;
        const std::vector<EffectiveWord> effective = WordTiming::effectiveWords(*found->second);
        const std::int64_t count = static_cast<std::int64_t>(effective.size());
        // Clamps the span to the segment's words: a span from 3 to 9 over 6 words yields 3, 4 and
        // 5.
        for (std::int64_t index = std::max<std::int64_t>(span.first, 0); index < std::min(span.end, count); ++index) {
            words.push_back({WordRef{span.segmentID, index}, effective[static_cast<std::size_t>(index)].start});
        }
    }
    return words;
}

}  // namespace

// A loose test, used by turn just to choose between two refusals; "t1x" passes as well.
bool looksLikeTurnID(std::string_view text) {
    return text.size() >= 2 && (text[0] == 'T' || text[0] == 't') && turnSelectorIsDigit(text[1]);
}

std::optional<double> number(std::string_view part, bool allowFraction) {
    if (part.empty()) return std::nullopt;
    for (const char c : part) {
        // Leaves out signs, exponents, "inf" and "nan", which from_chars would read as numbers.
        if (!turnSelectorIsDigit(c) && c != '.') return std::nullopt;
    }
    const std::vector<std::string_view> pieces = turnSelectorPieces(part, '.');
    // Pieces are one more than periods, so "1.5" has two and "1.2.3" has three and is refused.
    if (pieces.size() > (allowFraction ? 2u : 1u)) return std::nullopt;
    const std::string_view whole = pieces[0];
    const std::string_view fraction = pieces.size() == 2 ? pieces[1] : std::string_view();
    if (whole.empty() && fraction.empty()) return std::nullopt;
    // Fills in a missing side so that from_chars gets an ordinary decimal: ".5" becomes "0.5" and
    // "5." becomes "5".
    const std::string decimal = (whole.empty() ? std::string("0") : std::string(whole)) +
                                (fraction.empty() ? std::string() : "." + std::string(fraction));
    double value = 0;
    const auto [end, error] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
    // The same error code covers values too large and too small. A nonzero digit before the period
    // rules out too small, so that digit decides.
    if (error == std::errc::result_out_of_range) {
        // Too small to hold reads as 0; too large is no time.
        if (whole.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
        return 0.0;
    }
    if (error != std::errc() || end != decimal.data() + decimal.size()) return std::nullopt;
    return value;
}

double time(std::string_view typed) {
    const std::string text = Unicode::trimmedWhitespace(typed);
    const auto refusal = [&] {
        return AurenError::invalidInput("\u201C" + text +
                                        "\u201D is not a time: use h:mm:ss (01:12:03), mm:ss (12:03.5), or seconds "
                                        "(723.5).");
    };
    const std::vector<std::string_view> parts = turnSelectorPieces(text, ':');
    if (parts.size() > 3) throw refusal();
    double value = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Only the last part may carry a fraction, so "1.5:30" is refused.
        const std::optional<double> part = number(parts[i], i + 1 == parts.size());
        // The first part has no upper limit: "90:00" is 5400 seconds, but "1:75" is refused.
        if (!part || (i > 0 && !(*part < 60))) throw refusal();
        // Each further part shifts the earlier ones up by a factor of 60: "0:12:03.5" goes 0, 12,
        // then 12 * 60 + 3.5 = 723.5.
        value = value * 60 + *part;
    }
    // Each part is finite by itself, but multiplying a huge first part by 60 can overflow to
    // infinity.
    if (!std::isfinite(value)) throw refusal();
    return value;
}

const ProjectedTurn* nearest(double t, const std::vector<const ProjectedTurn*>& turns) {
    const ProjectedTurn* chosen = nullptr;
    double best = 0;
    for (const ProjectedTurn* turn : turns) {
        const double distance = t < turn->start ? turn->start - t : (t > turn->end ? t - turn->end : 0.0);
        // The strict comparison keeps the earlier turn on a tie: for 10, turns 2–7 and 13–20 are
        // both 3 away and the first is chosen. The best distance means nothing until a turn has
        // been chosen.
        if (!chosen || distance < best) {
            chosen = turn;
            best = distance;
        }
    }
    return chosen;
}

std::string turn(std::string_view typed, const std::optional<std::string>& track,
                 const SpeakerProjection& projection) {
    // Checked before the text, so a bad track is refused even when the turn id would match.
    if (track && *track != "mic" && *track != "system") {
        throw AurenError::invalidInput("Unknown track \u201C" + *track + "\u201D: use mic or system.");
    }
    const std::string text = Unicode::trimmedWhitespace(typed);
    if (text.empty()) throw AurenError::invalidInput("Name a turn by its ID (T12) or by a time (00:12:05).");

    std::vector<const ProjectedTurn*> matches;
    for (const ProjectedTurn& t : projection.turns) {
        if (t.id == text) matches.push_back(&t);
    }
    // Case is ignored only after the exact search fails, so ids that differ in case alone can each
    // still be reached by typing them exactly.
    if (matches.empty()) {
        for (const ProjectedTurn& t : projection.turns) {
            if (Unicode::caseFolded(t.id) == Unicode::caseFolded(text)) matches.push_back(&t);
        }
    }
    if (matches.size() > 1) {
        throw AurenError::invalidInput("\u201C" + text + "\u201D matches more than one turn: " +
                                       joined(matches, ", ", [](const ProjectedTurn* t) { return t->id; }) +
                                       ". Use the exact ID.");
    }
    if (matches.size() == 1) {
        const ProjectedTurn& match = *matches.front();
        // An id settles the turn by itself, so the track can only confirm it; a mismatch is
        // refused rather than ignored.
        if (track && *track != match.track) {
            throw AurenError::invalidInput("Turn " + match.id + " is on the " + match.track + " track, not " + *track +
                                           ".");
        }
        return match.id;
    }

    double t = 0;
    try {
        // The text matched no id, so it has to be a time. The refusal from time speaks of times
        // alone, so it is replaced by one that fits what was typed.
        t = time(text);
    } catch (const AurenError&) {
        if (looksLikeTurnID(text)) {
            throw AurenError::invalidInput("There is no turn " + text +
                                           " in the current speaker labels. List them with murmel speakers list "
                                           "--turns.");
        }
        throw AurenError::invalidInput("\u201C" + text +
                                       "\u201D is neither a turn ID (T12) nor a time (01:12:03, 12:03.5, or 723.5 "
                                       "seconds).");
    }
    // The track narrows the nearest-turn hint below as well as the search itself.
    std::vector<const ProjectedTurn*> pool;
    for (const ProjectedTurn& c : projection.turns) {
        if (!track || c.track == *track) pool.push_back(&c);
    }
    std::vector<const ProjectedTurn*> at;
    for (const ProjectedTurn* c : pool) {
        // The end is left out so that a time on the border of two adjoining turns finds one: with
        // 5–8 and 8–12, the time 8 gives the second.
        if (c->start <= t && t < c->end) at.push_back(c);
    }
    // Only when no turn contains the time may it be a turn's end. With 5–8 and 8–12, this lets 12
    // find the second turn, and it also reaches a turn of zero length.
    if (at.empty()) {
        for (const ProjectedTurn* c : pool) {
            if (c->end == t && c->start <= t) at.push_back(c);
        }
    }
    const std::string place = TimeFormat::clock(t) + (track ? " on the " + *track + " track" : "");
    if (at.size() == 1) return at.front()->id;
    if (at.empty()) {
        std::string message = "No turn at " + place + ".";
        // With no turns in the pool, nearest gives nullptr and the message ends without a hint.
        if (const ProjectedTurn* near = nearest(t, pool)) message += " The nearest is " + turnSelectorSpan(*near) + ".";
        throw AurenError::invalidInput(message);
    }
    const std::string list = joined(at, ", ", [](const ProjectedTurn* c) { return c->id + " (" + c->track + ")"; });
    std::set<std::string> tracks;
    for (const ProjectedTurn* c : at) tracks.insert(c->track);
    // Adding a track can narrow the choice only if the turns lie on different tracks; otherwise
    // the user is asked for an id.
    if (!track && tracks.size() >= 2) {
        throw AurenError::invalidInput("Both tracks have a turn at " + place + ": " + list +
                                       ". Add --track mic or --track system.");
    }
    throw AurenError::invalidInput("More than one turn is at " + place + ": " + list + ". Name the turn by its ID.");
}

WordRef splitWord(const std::string& turnID, std::optional<std::int64_t> atWord, const std::optional<std::string>& at,
                  const SpeakerProjection& projection, const Transcript& transcript) {
    const ProjectedTurn* found = nullptr;
    for (const ProjectedTurn& t : projection.turns) {
        // Only the exact id counts here, since turn has already resolved what was typed.
        if (t.id == turnID) {
            found = &t;
            break;
        }
    }
    if (!found) throw AurenError::invalidInput("There is no turn " + turnID + ".");
    // The limits and word numbers below rest on this list, not on the span lengths.
    const std::vector<TurnSelectorWord> words = turnSelectorWords(*found, transcript);
    const std::int64_t n = static_cast<std::int64_t>(words.size());
    if (n < 2) {
        throw AurenError::invalidInput("Turn " + turnID + " has " + (n == 1 ? "1 word" : std::to_string(n) + " words") +
                                       "; there is nothing to split.");
    }
    // Equal means both were given or neither was; past this point exactly one is present.
    if (atWord.has_value() == at.has_value()) {
        throw AurenError::invalidInput("Say where to split: --at-word N or --at TIME, not both.");
    }
    if (atWord) {
        // Word 1 is refused because splitting before it would leave the first part empty.
        if (*atWord < 2 || *atWord > n) {
            throw AurenError::invalidInput("Turn " + turnID + " has " + std::to_string(n) +
                                           " words; --at-word takes 2 to " + std::to_string(n) +
                                           " (the word that starts the second part).");
        }
        // Word numbers start at 1 and the list at 0, so word 5 is entry 4.
        return words[static_cast<std::size_t>(*atWord - 1)].ref;
    }
    const double t = time(*at);
    // Takes the first word in span order that starts at or after the time: with starts 10, 11.5
    // and 13, the time 11 picks the second word.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!(words[i].start >= t)) continue;
        // As with word 1 above, a split here would leave nothing in the first part.
        if (i == 0) {
            throw AurenError::invalidInput(TimeFormat::clock(t) + " is at or before the first word of " + turnID +
                                           "; pick a later time.");
        }
        return words[i].ref;
    }
    // Reached when the turn's words all begin before the time, even if the time still lies inside
    // the turn.
    throw AurenError::invalidInput("No word of " + turnID + " begins at or after " + TimeFormat::clock(t) +
                                   "; the turn runs " + TimeFormat::clock(found->start) + "\u2013" +
                                   TimeFormat::clock(found->end) + ".");
}

}  // namespace auren::SpeakerSelector
