/*
 * Estimates when each sentence of a reading is spoken. make walks the manifest's parts in order,
 * keeps a running clock of durations and gaps, checks each part's text against its hash and places
 * its sentences on that clock in proportion to their offset. span then finds the sentence for a
 * time by binary search, which relies on make giving at least one span and on starts that do not
 * decrease. load does the file reading and the building away from the awaiting executor.
 */
#include "AurenContent/ReadingTimeline/ReadingTimeline.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <utility>

#include "AurenContent/ReadingFiles/OffMain.hpp"
#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPipeline/ReadingResumeVoice.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

struct TimelineRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

bool timelineTrimmable(char16_t unit) {
    // One half of a surrogate pair is not a character by itself, so it cannot be classified as
    // white space.
    if (UTF16::isLeadSurrogate(unit) || UTF16::isTrailSurrogate(unit)) return false;
    return Unicode::isWhitespaceOrNewline(static_cast<char32_t>(unit));
}

// The range without white space and line breaks at its ends; none when
// nothing else is in it. A surrogate is never trimmed.
std::optional<TimelineRange> timelineTrimmed(std::u16string_view units, TimelineRange range) {
    while (range.begin < range.end && timelineTrimmable(units[range.begin])) ++range.begin;
    while (range.end > range.begin && timelineTrimmable(units[range.end - 1])) --range.end;
    if (range.begin == range.end) return std::nullopt;
    return range;
}

// The sentences of the text by Unicode's rules, without locale tailoring.
std::vector<TimelineRange> timelineSentences(std::u16string_view units) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> sentences(
        icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the whole part counts as one sentence, which still gives a coarser
    // timeline.
    if (U_FAILURE(status) || !sentences) return {{0, units.size()}};
    // The iterator refers to this string without copying it, so the string has to outlive the loop
    // below.
    const icu::UnicodeString unicode(units.data(), static_cast<int32_t>(units.size()));
    sentences->setText(unicode);
    std::vector<TimelineRange> ranges;
    std::int32_t begin = sentences->first();
    for (std::int32_t end = sentences->next(); end != icu::BreakIterator::DONE; end = sentences->next()) {
        ranges.push_back({static_cast<std::size_t>(begin), static_cast<std::size_t>(end)});
        begin = end;
    }
    return ranges;
}

bool timelineUsableSeconds(double seconds) { return std::isfinite(seconds) && seconds >= 0; }

}  // namespace

std::optional<ReadingTimeline> ReadingTimeline::make(const ReadingManifest& manifest, std::string_view text) {
    // The manifest's offsets and lengths count UTF-16 units, so the text is converted before it is
    // cut.
    const std::u16string units = UTF16::units(text);
    const auto size = static_cast<std::int64_t>(units.size());
    const double partGap = manifest.format.partGap;
    const double chapterGap = manifest.format.chapterGap;
    std::vector<Span> spans;
    double running = 0;
    for (const ReadingPart& part : manifest.parts) {
        if (!part.duration || !timelineUsableSeconds(*part.duration)) return std::nullopt;
        const std::int64_t offset = part.sourceUTF16Offset;
        const std::int64_t length = part.sourceUTF16Length;
        // Comparing with size - offset avoids overflow in offset + length. With size 10 and offset
        // 8, a length of 3 exceeds the 2 units left and gives no timeline.
        if (offset < 0 || length <= 0 || offset > size || length > size - offset) return std::nullopt;
        const std::u16string_view slice(units.data() + offset, static_cast<std::size_t>(length));
        if (ReadingFileIO::sha256(UTF16::decoded(slice)) != part.textSHA256) return std::nullopt;
        // The part with index 0 has no gap before it; for the others the gap belongs to the part
        // that follows it.
        if (part.index != 0) {
            const double gap = part.startsSection ? chapterGap : partGap;
            if (!timelineUsableSeconds(gap)) return std::nullopt;
            running += gap;
        }
        const double partStart = running;
        const double duration = *part.duration;
        for (const TimelineRange& sentence : timelineSentences(slice)) {
            const std::optional<TimelineRange> trimmed = timelineTrimmed(slice, sentence);
            if (!trimmed) continue;
            const auto within = static_cast<double>(trimmed->begin);
            // For a part that starts at 12 s, lasts 10 s and has 200 units, a sentence at unit 50
            // starts at 12 + 10 * 50 / 200 = 14.5 s.
            spans.push_back(Span{partStart + duration * within / static_cast<double>(length),
                                 offset + static_cast<std::int64_t>(trimmed->begin),
                                 static_cast<std::int64_t>(trimmed->end - trimmed->begin)});
        }
        running += duration;
    }
    if (spans.empty()) return std::nullopt;
    return ReadingTimeline(std::move(spans));
}

std::optional<ReadingTimeline::Span> ReadingTimeline::span(double time) const {
    if (!std::isfinite(time)) return std::nullopt;
    std::size_t low = 0;
    std::size_t high = spans_.size() - 1;
    while (low < high) {
        // Rounded up so that the search ends: with low 0 and high 1 the middle is 1, while
        // rounding down would give 0 and low = middle would change nothing.
        const std::size_t middle = (low + high + 1) / 2;
        if (spans_[middle].start <= time) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return spans_[low];
}

Task<std::optional<ReadingTimeline>> ReadingTimeline::load(ReadingEntry entry, std::string text) {
    if (!entry.cache) co_return std::nullopt;
    const std::string folder = RawFilePath::url(*entry.cache);
    // Made first and awaited by name: GCC 12 destroys a capturing lambda
    // inside a co_await expression twice.
    Task<std::optional<ReadingTimeline>> reading =
        offMain([folder, text = std::move(text)](std::stop_token) -> std::optional<ReadingTimeline> {
            const std::optional<ReadingResumeVoice::DatedManifest> dated = ReadingResumeVoice::manifestAndDate(folder);
            if (!dated) return std::nullopt;
            return ReadingTimeline::make(dated->manifest, text);
        });
    co_return co_await std::move(reading);
}

}  // namespace auren
