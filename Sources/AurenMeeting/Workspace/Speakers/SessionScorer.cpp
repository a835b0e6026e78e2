/*
 * Measures how far two labellings of the same audio agree: the turns of a reference transcript and
 * a saved diarization run. score drives the work: it reads the manifest, the head and the run the
 * head names, parses the transcript and turns both sides into lists of LabelledInterval.
 * DiarizationScoring::agreement then compares the reference list twice, first with the diarizer's
 * segments and then with the labelled turns. The speaker counts in the report come from
 * speakingSeconds over the same lists. Input that cannot be scored ends in an AurenError before a
 * Report is built.
 */
#include "AurenMeeting/Workspace/Speakers/SessionScorer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"
#include "AurenSpeakers/Scoring/DiarizationScoring.hpp"
#include "AurenSpeakers/Scoring/ReferenceTranscriptParser.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren::SessionScorer {

namespace {

// The collar as printf's %g writes it in the POSIX locale: "0.25", "2".
std::string scorerCollarText(double collar) {
    // to_chars ignores the process locale, so the decimal separator stays a point. It writes no
    // terminating null, hence the string is built from the two pointers.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, collar, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

double scorerAudioSeconds(const SessionManifest& manifest) {
    double seconds = 0;
    // The latest chunk end counts, so the order of the chunks does not matter. Ends that are
    // infinite or NaN are skipped, and a manifest without a usable chunk gives 0, which score
    // rejects.
    for (const auto& chunk : manifest.chunks) {
        if (std::isfinite(chunk.end)) seconds = std::max(seconds, chunk.end);
    }
    return seconds;
}

std::int64_t scorerCountAtLeast(const std::map<std::string, double>& seconds, double least) {
    // The bound is inclusive: with a least of 30, a speaker with exactly 30 s is counted.
    return std::count_if(seconds.begin(), seconds.end(), [&](const auto& entry) { return entry.second >= least; });
}

}  // namespace

std::string clock(double seconds) {
    // NaN is tested by name because it fails every ordering comparison. The cap has to come before
    // the cast: converting a double outside the range of long long is undefined, and here infinity
    // becomes 1e9 first.
    double bounded = std::isnan(seconds) || seconds < 0 ? 0 : std::min(seconds, 1e9);
    const auto whole = static_cast<long long>(std::floor(bounded));
    char text[64];
    if (whole < 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    } else {
        // 3725.9 s floors to 3725 and reads "1:02:05": 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60
        // = 5.
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, (whole / 60) % 60, whole % 60);
    }
    return text;
}

std::string labelKey(std::string_view label) {
    // The intervals carry this key in place of the name, and equal trimmed labels give equal keys,
    // which is what groups the turns of one speaker.
    return SHA256::hex(Unicode::trimmedWhitespace(label)).substr(0, 12);
}

bool isGenericLabel(std::string_view label) {
    // Compiled once, on the first call. The anchors make the whole label match, so "Speaker Jones"
    // is not generic; the pattern holds lower case only and relies on the label being lowercased
    // below.
    static const UnicodeRegex generic(R"(^(?:speaker|unknown|unidentified)(?:\s+speaker)?(?:\s*\d+)?$)");
    return generic.isMatched(Unicode::lowercased(Unicode::trimmedWhitespace(label)));
}

ReferenceIntervals referenceIntervals(const std::vector<ReferenceTurn>& turns, double audioSeconds) {
    ReferenceIntervals result;
    double previousStart = 0;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        const ReferenceTurn& turn = turns[i];
        // previousStart begins at 0, so a negative first start is rejected too, while equal starts
        // pass. The finite test is needed because a NaN start would slip through the comparison.
        if (!std::isfinite(turn.start) || turn.start < previousStart) {
            throw AurenError::invalidInput("The Otter transcript's times go backwards at turn " + std::to_string(i + 1) +
                                           " (" + clock(turn.start) + " after " + clock(previousStart) + ").");
        }
        // Starts up to a second past the end are tolerated but give no interval. With 600 s of
        // audio, a turn at 600.4 passes here and is dropped below because its end is cut to 600; a
        // turn at 601 throws.
        if (turn.start >= audioSeconds + 1) {
            throw AurenError::invalidInput("The Otter transcript has a turn at " + clock(turn.start) +
                                           ", after the session's audio ends at " + clock(audioSeconds) +
                                           ". Is it the transcript of this recording?");
        }
        const std::string key = labelKey(turn.speaker);
        if (isGenericLabel(turn.speaker)) result.genericKeys.insert(key);
        // A turn without an end runs to the end of the audio, and a longer one is cut: 10 to 615
        // in 600 s of audio becomes 10 to 600. std::min hands back a NaN first argument, so the
        // finite test below is what drops such a turn.
        const double end = std::min(turn.end.value_or(audioSeconds), audioSeconds);
        if (std::isfinite(end) && end > turn.start) result.intervals.push_back({key, turn.start, end});
        previousStart = turn.start;
    }
    if (result.intervals.empty()) {
        throw AurenError::invalidInput("No Otter turn covers any of the session's audio (" + clock(audioSeconds) +
                                       " long), so there is nothing to score. Is it the transcript of this recording?");
    }
    return result;
}

std::vector<LabelledInterval> segmentIntervals(const DiarizationRun& run) {
    std::vector<LabelledInterval> intervals;
    for (const auto& track : run.tracks) {
        // Tracks under a policy other than these two add nothing. The result is grouped by track
        // and not sorted by time.
        if (std::holds_alternative<TrackPolicy::Diarized>(track.policy.value)) {
            for (const auto& segment : track.segments) intervals.push_back({segment.clusterID, segment.start, segment.end});
        } else if (const auto* channel = std::get_if<TrackPolicy::Channel>(&track.policy.value)) {
            // Channel tracks take their intervals from the run's turns, matched by track alone; a
            // turn's own speakerID is not consulted.
            for (const auto& turn : run.turns) {
                if (turn.track == track.track) intervals.push_back({channel->speakerID, turn.start, turn.end});
            }
        }
    }
    return intervals;
}

std::map<std::string, double> speakingSeconds(const std::vector<LabelledInterval>& intervals) {
    std::map<std::string, std::vector<std::pair<double, double>>> byLabel;
    for (const auto& interval : intervals) {
        // Only a valid interval creates an entry, so each list in byLabel has at least one span
        // and spans.front() below exists.
        if (interval.isValid()) byLabel[interval.speaker].emplace_back(interval.start, interval.end);
    }
    std::map<std::string, double> seconds;
    for (auto& [label, spans] : byLabel) {
        std::sort(spans.begin(), spans.end());
        double total = 0;
        auto current = spans.front();
        for (std::size_t i = 1; i < spans.size(); ++i) {
            // Sorted by start, a span either extends the current stretch or closes it. Spans 0-5,
            // 3-8 and 10-12 merge to 0-8 and 10-12, 10 s in all. The maximum matters when a span
            // lies inside the current one, as 2-4 in 0-10.
            if (spans[i].first <= current.second) {
                current.second = std::max(current.second, spans[i].second);
            } else {
                total += current.second - current.first;
                current = spans[i];
            }
        }
        // The loop adds a stretch only when the next one begins, so the last is still open and is
        // added here.
        seconds.emplace(label, total + (current.second - current.first));
    }
    return seconds;
}

AurenError notComparable(const DiarizationAgreement& agreement, double collar) {
    const std::string collarText = scorerCollarText(collar);
    // Reference time was left after the collar, so what is missing is overlap with the session's
    // segments. At zero the collar took everything: a 3 s turn, for example, lies wholly within 2
    // s of its own two boundaries.
    if (agreement.referenceSeconds != 0) {
        return AurenError::invalidInput("Otter's turns and the session's speaker segments do not overlap in time "
                                        "(outside the " + collarText +
                                        " s collar), so there is nothing to compare. Is the transcript for this session?");
    }
    return AurenError::invalidInput("Every Otter turn lies within the " + collarText +
                                    " s collar of a turn boundary, so no time is scored. Use a smaller collar.");
}

Report score(const std::filesystem::path& session, std::string_view otterTranscript, double collar,
             const SystemEnv& env) {
    if (!std::isfinite(collar) || collar < 0) {
        throw AurenError::invalidInput("The collar must be a number of seconds, 0 or more.");
    }
    const SessionManifest manifest = SessionArchiveRules::readManifest(session, env);
    // The head names the run to load, so it has to be read first.
    const auto head = SessionSpeakerStore::readHead(session, env);
    if (!head) {
        throw AurenError::unavailable(
            "This session has no speaker labels yet. Label them first with murmel session diarize.");
    }
    const DiarizationRun run = SessionSpeakerStore::readRun(head->runID, session, env);
    const double audioSeconds = scorerAudioSeconds(manifest);
    // Checked before the turns are converted, so referenceIntervals gets a positive length to cut
    // them at.
    if (!(audioSeconds > 0)) throw AurenError::unavailable("This session has no audio to score.");
    const auto turns = ReferenceTranscriptParser::parse(otterTranscript);
    if (turns.empty()) {
        throw AurenError::invalidInput("The Otter transcript has no speaker turns (lines like \"Name  0:05\").");
    }
    const auto reference = referenceIntervals(turns, audioSeconds);
    const auto segments = segmentIntervals(run);
    const auto segmentSeconds = speakingSeconds(segments);
    // The merged times are tested rather than the segment list, since a list of invalid intervals
    // alone is not empty yet covers no time.
    if (segmentSeconds.empty()) {
        throw AurenError::unavailable("The session's speaker labels have no speaker segments to compare. Label them "
                                      "again with murmel session diarize --force.");
    }
    std::vector<LabelledInterval> labelledTurns;
    for (const auto& turn : run.turns) {
        // Turns without a speaker are left out, so the second comparison sees no label over their
        // time.
        if (turn.speakerID) labelledTurns.push_back({*turn.speakerID, turn.start, turn.end});
    }
    const auto agreement = DiarizationScoring::agreement(reference.intervals, segments, collar);
    // Only the segment comparison has to succeed. The turn comparison may lack a confusion, and
    // the report then carries that absence on.
    if (!agreement.confusion) throw notComparable(agreement, collar);
    const auto turnAgreement = DiarizationScoring::agreement(reference.intervals, labelledTurns, collar);
    const auto referenceSeconds = speakingSeconds(reference.intervals);

    Report report;
    report.runID = run.id;
    report.collar = collar;
    report.audioSeconds = audioSeconds;
    report.referenceSpeakers = static_cast<std::int64_t>(referenceSeconds.size());
    report.referenceSpeakersOver30s = scorerCountAtLeast(referenceSeconds, substantialSeconds);
    report.aurenSpeakers = static_cast<std::int64_t>(segmentSeconds.size());
    report.aurenSpeakersOver30s = scorerCountAtLeast(segmentSeconds, substantialSeconds);
    report.agreementConfusion = *agreement.confusion;
    report.comparedSeconds = agreement.comparedSeconds;
    report.mapping = agreement.mapping;
    report.mappingSize = static_cast<std::int64_t>(agreement.mapping.size());
    for (const auto& key : reference.genericKeys) {  // a set: already ascending
        // genericKeys also holds labels whose turns got no interval; filtering by speaking time
        // keeps this list within the speakers counted above.
        if (referenceSeconds.contains(key)) report.genericLabels.push_back(key);
    }
    report.turnAgreementConfusion = turnAgreement.confusion;
    report.turnComparedSeconds = turnAgreement.comparedSeconds;
    report.trackOffsets = run.alignment.trackOffsets;
    if (run.engine) report.engineConfiguration = run.engine->configuration;
    return report;
}

}  // namespace auren::SessionScorer
