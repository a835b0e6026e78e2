/*
 * Turns the recorded tracks of a session into transcript segments, one track after another. For
 * each track, transcribe checks the free disk space and hands over to transcribeTrack, which
 * renders the track to a file, feeds that file to the engine in pieces and maps what was heard
 * back to session time. Both report progress in rendered seconds, which transcribe scales to a
 * share of all tracks. A stop surfaces as CancellationError, while a render that fails travels as
 * RenderFailure and becomes a StageFailure with a message for the user.
 */
#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>

#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepAudio.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionStage.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"

namespace auren::DeepTranscriptionStage {

namespace {

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

// Removes the rendered file when the track's work ends, however it ends.
struct DeepRenderedFileRemoval {
    std::filesystem::path url;
    ~DeepRenderedFileRemoval() {
        // The error_code overload reports a failed delete without throwing, so no exception leaves
        // the destructor while another one may be unwinding.
        std::error_code ignored;
        std::filesystem::remove(url, ignored);
    }
};

// Whether the track may be rendered: the free space is unknown, or it holds
// the rendered seconds and the reserve.
bool deepSpaceSuffices(const Request& request, double seconds) {
    if (!request.freeSpace) return true;
    double available = 0;
    try {
        available = static_cast<double>(request.freeSpace->availableBytes(request.session / "derived" / ""));
    } catch (...) {
        log().error("Cannot measure free space before rendering: %{private}s", {errorDescription(std::current_exception())});
        // A failed measurement counts as unknown space: it is logged and the render goes ahead.
        return true;
    }
    // A length that is not finite or is negative is refused before it enters the sum.
    return std::isfinite(seconds) && seconds >= 0 && seconds * bytesPerRenderedSecond + reserveBytes <= available;
}

}  // namespace

// The heard segments are joined in the order of `tracks`. An exception on a later track discards
// what earlier tracks gave, since the pass is returned only at the end.
Pass transcribe(const std::vector<std::string>& tracks, const Request& request, const Asking& asking,
                StageRecorder& recorder, std::stop_token stop) {
    double total = 0;
    for (const std::string& track : tracks)
        total += TrackRenderer::renderedSeconds(request.manifest, track, compressGapsLongerThan, keptSilence);
    // The divisor never falls below smallestTotal, so tracks without rendered audio do not make it
    // zero or tiny by themselves.
    const double divisor = std::max(total, smallestTotal);
    ProcessingJournal& journal = recorder.journal();
    Pass pass;
    double done = 0;
    for (const std::string& track : tracks) {
        throwIfStopped(stop);
        const std::string message = progressMessage(track, asking.transcriber.displayName());
        journal.progress({PostProcessingStage::deepTranscription, track, done / divisor, message});
        const double seconds =
            TrackRenderer::renderedSeconds(request.manifest, track, compressGapsLongerThan, keptSilence);
        // Space is measured anew for each track, just before its render. By then the previous
        // track's rendered file has gone, as transcribeTrack removes it on leaving.
        if (!deepSpaceSuffices(request, seconds)) throw StageFailure(std::string(noDiskSpace), StageResult::skipped);
        const auto report = [&journal, &track, &message, done, divisor](double renderedSeconds) {
            // With a divisor of 200, 100 seconds done and 50 rendered seconds into this track, the
            // share is 0.75. The cap at 1.0 covers a render that turns out longer than planned.
            journal.progress({PostProcessingStage::deepTranscription, track,
                              std::min((done + renderedSeconds) / divisor, 1.0), message});
        };
        std::vector<DeepHeardSegment> heard;
        try {
            std::filesystem::path url;
            try {
                url = renderURL(request.session, track);
            } catch (...) {
                // A failure to get the render path is wrapped as well, so it reaches the user
                // through the same message as a failed render.
                throw RenderFailure(std::current_exception());
            }
            heard = transcribeTrack(track, request, url, asking, report, stop);
        } catch (const RenderFailure& failure) {
            // Only render failures are translated here. Cancellation and errors from the engine
            // leave the function as they are.
            throw StageFailure("Kept the transcript as it was. The " + SpeakerAnalysis::trackAudioLabel(track) +
                                   " could not be prepared: " + failure.description,
                               StageResult::failed);
        }
        pass.heard.insert(pass.heard.end(), std::make_move_iterator(heard.begin()),
                          std::make_move_iterator(heard.end()));
        // Advances by the planned seconds, the same figure that went into the total, so the tracks
        // add up whatever length the files had.
        done += seconds;
    }
    pass.seconds = done;
    return pass;
}

std::vector<DeepHeardSegment> transcribeTrack(const std::string& track, const Request& request,
                                              const std::filesystem::path& renderTo, const Asking& asking,
                                              const std::function<void(double)>& progress, std::stop_token stop) {
    const std::filesystem::path& session = request.session;
    const SessionManifest& manifest = request.manifest;
    const Transcript* reference = asking.reference;
    RenderedTrack rendered;
    try {
        rendered = TrackRenderer::render({.session = session,
                                          .manifest = manifest,
                                          .track = track,
                                          .to = renderTo,
                                          .compressGapsLongerThan = compressGapsLongerThan,
                                          .keptSilence = keptSilence,
                                          .stop = stop,
                                          .env = request.env});
    } catch (...) {
        // Cancellation is tested first: a render that breaks off with some other error after a
        // stop request still counts as cancelled, not as failed audio.
        if (isCancellation(std::current_exception()) || stop.stop_requested()) throw CancellationError();
        throw RenderFailure(std::current_exception());
    }
    // Declared before `file`, so it is destroyed after it: the reader goes first, then the file is
    // deleted.
    const DeepRenderedFileRemoval removal{rendered.url};
    DeepAudioFile file(rendered.url);
    const std::int64_t length = file.length();
    std::vector<DeepHeardSegment> result;
    const auto report = [&progress](double seconds) {
        if (progress) progress(seconds);
    };
    constexpr double rate = DeepAudio::sampleRate;
    std::int64_t start = 0;
    // A rendered file without samples skips the loop and gives an empty result.
    while (length >= 1) {
        throwIfStopped(stop);
        const std::int64_t remaining = length - start;
        std::vector<float> piece = read(file, start, std::min(remaining, pieceSamples));
        // Only a piece with more audio after it is cut, at a quiet place sought from
        // cutSearchSamples before its end. The last piece is used whole.
        if (remaining > pieceSamples) {
            const auto count = static_cast<std::int64_t>(piece.size());
            const std::size_t cut = DeepAudio::quietestCut(piece, count - cutSearchSamples);
            piece.resize(std::min(cut, piece.size()));
        }
        // An empty piece would leave `start` where it is and repeat the loop forever.
        if (piece.empty()) break;
        const double pieceStart = static_cast<double>(start) / rate;
        const double pieceLength = static_cast<double>(piece.size()) / rate;
        // The samples move into the request, so `piece` is not used after this; later steps read
        // engineRequest.samples instead.
        DeepTranscriptionRequest engineRequest{
            std::move(piece), asking.language, asking.prompt,
            DeepAudio::recordedWords(reference, track, rendered.timeMap, pieceStart, pieceLength)};
        const auto segments = asking.transcriber.transcribe(
            engineRequest,
            [&report, pieceStart, pieceLength](double fraction) {
                // For a piece that starts at 60 s and lasts 30 s, a fraction of 0.5 reports 75 s.
                report(pieceStart + clampedFraction(fraction) * pieceLength);
            },
            stop);
        // Checked again because the engine may return after a stop; its segments are then dropped.
        throwIfStopped(stop);
        const auto heard =
            DeepAudio::sessionSegments(segments, engineRequest.samples, pieceStart, track, rendered.timeMap);
        result.insert(result.end(), heard.begin(), heard.end());
        // Advances by the samples kept after the cut, so the next piece starts exactly there, with
        // no gap and no overlap.
        start += static_cast<std::int64_t>(engineRequest.samples.size());
        report(static_cast<double>(start) / rate);
        if (start >= length) break;
    }
    return result;
}

}  // namespace auren::DeepTranscriptionStage
