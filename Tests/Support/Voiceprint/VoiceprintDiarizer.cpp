/*
 * Turns a track into speaker segments in two threaded passes followed by sequential work.
 * `diarize` opens the audio and maps progress and failures, while `process` finds speech block by
 * block, joins and cuts it into pieces, and computes a voiceprint for each piece. The vector of
 * pieces is the shared state: each thread writes its own index, so no lock guards it, and its size
 * is fixed before the threads start. `label` then needs all the voiceprints at once to give the
 * pieces clusters, and `output` reads those to build segments, windows and centroids.
 */
#include "Support/Voiceprint/VoiceprintDiarizer.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <chrono>
#include <cmath>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/ThreadBeside.hpp"
#include "AurenDiarization/DiarizationLog.hpp"
#include "AurenDiarization/Int16CAFSampleSource.hpp"
#include "Support/Voiceprint/VoiceprintClustering.hpp"

namespace auren {

namespace {

// Seconds as a whole number of samples, so 0.5 s at 16 kHz gives 8000. Negative, infinite and NaN
// settings become 0, which as a gap still joins spans that touch.
std::int64_t voiceprintSamplesOf(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    return static_cast<std::int64_t>(std::llround(seconds * DiarizationSampleSource::sampleRate));
}

// The direction of the members' mean. The sum is not divided by the count because scaling to
// length 1 cancels it: (1, 0) and (0, 1) sum to (1, 1) and give about (0.707, 0.707). No members
// give an empty vector.
std::vector<double> voiceprintUnitMean(const std::vector<const std::vector<double>*>& members) {
    std::vector<double> mean;
    for (const auto* member : members) {
        if (mean.empty()) mean.assign(member->size(), 0.0);
        for (std::size_t d = 0; d < mean.size() && d < member->size(); ++d) mean[d] += (*member)[d];
    }
    double norm = 0;
    for (const double value : mean) norm += value * value;
    // Members that cancel out leave a zero vector, which must not be divided by its length.
    if (norm > 0)
        for (double& value : mean) value /= std::sqrt(norm);
    return mean;
}

// Runs work(index) for every index 0 ..< count on up to `workers` threads,
// this one among them; the first failure stops the others taking more work
// and is thrown once every thread has ended.
void voiceprintInParallel(std::size_t count, std::size_t workers, const std::function<void(std::size_t)>& work) {
    // The atomic increment hands each index to one thread, so no unit of work runs twice.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto run = [&] {
        // An index taken after a failure is dropped, so after a throw some units may never have
        // run and the results are incomplete.
        for (std::size_t index = next++; index < count && !failed; index = next++) {
            try {
                work(index);
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it is kept
                // here for the caller. The lock lets one failure win when several threads fail
                // together.
                const std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
                failed = true;
            }
        }
    };
    {
        // The threads join when this vector goes out of scope, before `failure` is read and before
        // the locals they refer to are gone.
        std::vector<std::jthread> threads;
        // Counting starts at 1 because the caller works too: 4 workers and 10 units start 3
        // threads. With one worker or one unit, everything runs on the calling thread.
        for (std::size_t worker = 1; worker < std::min(workers, count); ++worker)
            threads.push_back(threadBeside([&run] { run(); }));
        run();
    }
    if (failure) std::rethrow_exception(failure);
}

// Reports finished units of work in order, from any thread.
class VoiceprintProgressCounter {
public:
    VoiceprintProgressCounter(std::size_t total, std::function<void(double)> report)
        : total_(total), report_(std::move(report)) {}

    void finished() {
        // The lock is held during the report, so the fractions rise in order and reports never
        // overlap. The report must therefore not call `finished` itself.
        const std::lock_guard lock(mutex_);
        ++done_;
        if (report_ && total_ > 0) report_(static_cast<double>(done_) / static_cast<double>(total_));
    }

private:
    std::mutex mutex_;
    std::size_t total_;
    std::size_t done_ = 0;
    std::function<void(double)> report_;
};

}  // namespace

// An empty clock is replaced by the boot clock. A null detector is accepted here and makes
// `detectSpeech` throw later.
VoiceprintDiarizer::VoiceprintDiarizer(LocalDiarizerConfiguration configuration,
                                       std::shared_ptr<SpeechDetector> detector, Clock clock)
    : configuration_(configuration),
      detector_(std::move(detector)),
      clock_(clock ? std::move(clock) : Clock([] { return BootClock::now(); })) {}

EmbeddingModelID VoiceprintDiarizer::embeddingModel() { return {"murmel/voiceprint-mfcc-40", "1"}; }

DiarizationEngineInfo VoiceprintDiarizer::engineInfo() {
    DiarizationEngineInfo info{
        .engine = std::string(engineName),
        .engineVersion = std::string(engineVersion),
        .models = {},
        .embeddingModel = embeddingModel(),
        .embeddingDimension = embeddingDimension,
        .configuration = configuration_.flattened(),
    };
    // The engine can be described without a detector; the model list is then empty.
    if (detector_) info.models.push_back(detector_->model());
    return info;
}

std::vector<SpeechSpan> VoiceprintDiarizer::detectSpeech(const DiarizationSampleSource& source,
                                                         const std::function<void(double)>& progress,
                                                         std::stop_token token) {
    // `process` calls this method first, so its own later use of the detector is never reached
    // with a null one.
    if (!detector_) throw std::runtime_error("no voice activity detector");
    const std::int64_t total = source.sampleCount();
    // Rounds up so that the tail gets a block: 1,000,000 samples in blocks of 960,000 make two,
    // the second 40,000 long. An empty track makes none.
    const auto blocks = static_cast<std::size_t>((total + detectionBlockSamples - 1) / detectionBlockSamples);
    std::vector<std::vector<SpeechSpan>> found(blocks);
    VoiceprintProgressCounter counter(blocks, progress);
    voiceprintInParallel(blocks, detector_->concurrency(), [&](std::size_t index) {
        DiarizationLog::throwIfStopped(token);
        const std::int64_t start = static_cast<std::int64_t>(index) * detectionBlockSamples;
        const std::int64_t count = std::min(detectionBlockSamples, total - start);
        std::vector<float> block(static_cast<std::size_t>(count));
        source.copySamples(block.data(), start, count);
        for (const SpeechSpan& span : detector_->speech(block, token)) {
            // The detector counts from the start of its block. In block 1, a span 100 ... 5000
            // becomes 960,100 ... 965,000; the clamp keeps it inside the samples actually read.
            const SpeechSpan shifted{start + std::clamp<std::int64_t>(span.start, 0, count),
                                     start + std::clamp<std::int64_t>(span.end, 0, count)};
            if (shifted.end > shifted.start) found[index].push_back(shifted);
        }
        counter.finished();
    });
    std::vector<SpeechSpan> spans;
    // Joining by block index keeps the blocks in time order, whichever thread finished first.
    // Speech across a block boundary is still two spans here.
    for (const auto& block : found) spans.insert(spans.end(), block.begin(), block.end());
    return spans;
}

DiarizerOutput VoiceprintDiarizer::process(const DiarizationSampleSource& source, const DiarizationEngineConfig& config,
                                           const std::function<void(double, double)>& progress,
                                           std::stop_token token) {
    // Half the work is finding the speech, half the voiceprints.
    const auto report = [&progress](double done) {
        if (progress) progress(done, 2.0);
    };
    // Joining comes before cutting, so speech split at a block boundary is whole again and short
    // pauses stay inside a stretch.
    const std::vector<SpeechSpan> speech = VoiceprintPlan::joined(
        detectSpeech(source, report, token), voiceprintSamplesOf(config.minGapDurationSeconds));
    std::vector<VoiceprintPiece> pieces;
    for (const SpeechSpan& span : VoiceprintPlan::pieces(speech, pieceSamples)) pieces.push_back({span, {}, {}, 0});

    // The second half counts on from 1, so half the voiceprints report 1.5 of 2.
    VoiceprintProgressCounter counter(pieces.size(), [&report](double done) { report(1.0 + done); });
    voiceprintInParallel(pieces.size(), detector_->concurrency(), [&](std::size_t index) {
        DiarizationLog::throwIfStopped(token);
        const SpeechSpan span = pieces[index].span;
        std::vector<float> samples(static_cast<std::size_t>(span.end - span.start));
        source.copySamples(samples.data(), span.start, span.end - span.start);
        // Stays empty for a piece that is too short or has no loud frame; `label` then passes over
        // it.
        pieces[index].voiceprint = extractor_.voiceprint(samples);
        counter.finished();
    });

    label(pieces, config);
    return output(pieces, config.minGapDurationSeconds);
}

// Three numberings meet here: `printed` maps k to a piece, `clustered` holds values of k, and
// `labels` runs parallel to `clustered`. With four pieces of which the second has no voiceprint,
// `printed` is {0, 2, 3}; if k = 1 is too short, `clustered` is {0, 2} and labels[1] belongs to
// pieces[3].
void VoiceprintDiarizer::label(std::vector<VoiceprintPiece>& pieces, const DiarizationEngineConfig& config) {
    // The voiceprints in the track's own space; the long pieces are
    // clustered, the short ones join the closest cluster afterwards.
    std::vector<std::size_t> printed;
    std::vector<std::vector<float>> vectors;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].voiceprint.empty()) continue;
        printed.push_back(i);
        vectors.push_back(pieces[i].voiceprint);
    }
    if (printed.empty()) return;
    // Normalised over the short pieces too, so that their distances to the centres are measured in
    // the same space.
    const std::vector<std::vector<double>> units = VoiceprintClustering::normalised(vectors);
    const std::int64_t longEnough = voiceprintSamplesOf(config.minSegmentDurationSeconds);
    std::vector<std::size_t> clustered;
    for (std::size_t k = 0; k < printed.size(); ++k) {
        const SpeechSpan span = pieces[printed[k]].span;
        if (span.end - span.start >= longEnough) clustered.push_back(k);
    }
    if (clustered.empty()) {
        clustered.resize(printed.size());
        for (std::size_t k = 0; k < printed.size(); ++k) clustered[k] = k;
    }
    if (clustered.size() > clusteredLimit) {
        // An even sample of a long track; the rest join the closest cluster.
        std::vector<std::size_t> sample(clusteredLimit);
        // Multiplying before dividing spreads the sample over the whole track: of 10,000 entries,
        // k = 1 takes entry 2 and k = 3999 takes entry 9997. No entry is taken twice, since there
        // are more entries than places.
        for (std::size_t k = 0; k < clusteredLimit; ++k) sample[k] = clustered[k * clustered.size() / clusteredLimit];
        clustered = std::move(sample);
    }
    std::vector<std::vector<double>> clusteredUnits;
    for (const std::size_t k : clustered) clusteredUnits.push_back(units[k]);
    std::vector<std::size_t> labels = VoiceprintClustering::cluster(
        clusteredUnits, config.clusteringThreshold,
        VoiceprintSpeakerCounts{config.minimumSpeakers, config.maximumSpeakers, config.exactSpeakers});

    // Merging further could leave fewer speakers than the exact count, so that case keeps the
    // labels as they are.
    if (!config.exactSpeakers) {
        // The threshold alone splits one voice into parts that differ by
        // chance; parts closer than two voices are put back together.
        std::vector<std::pair<std::size_t, std::size_t>> neighbours;
        for (std::size_t k = 0; k + 1 < printed.size(); ++k) {
            // Pieces that touch were cut from one stretch of speech, so they mostly share a voice.
            // The pairs index `vectors`, which includes the short pieces.
            if (pieces[printed[k]].span.end == pieces[printed[k + 1]].span.start) neighbours.emplace_back(k, k + 1);
        }
        std::vector<std::vector<float>> clusteredVectors;
        for (const std::size_t k : clustered) clusteredVectors.push_back(vectors[k]);
        // Works on the raw voiceprints, not the unit vectors, because the spread is measured in
        // raw units.
        labels = VoiceprintClustering::mergedUnlessDistinct(
            clusteredVectors, labels, VoiceprintClustering::speakerSpread(vectors, neighbours), separationBound,
            static_cast<std::size_t>(std::max<std::int64_t>(config.minimumSpeakers.value_or(1), 1)));
    }
    // Labels run from 0 without gaps, so the largest plus one is the count and no group below is
    // empty.
    const std::size_t clusterCount = labels.empty() ? 0 : *std::max_element(labels.begin(), labels.end()) + 1;
    std::vector<std::vector<const std::vector<double>*>> members(clusterCount);
    for (std::size_t c = 0; c < clustered.size(); ++c) members[labels[c]].push_back(&units[clustered[c]]);
    std::vector<std::vector<double>> centres;
    for (const auto& group : members) centres.push_back(voiceprintUnitMean(group));
    for (std::size_t k = 0; k < printed.size(); ++k) {
        std::size_t best = 0;
        // Above the largest cosine distance, 2, so the first centre compared replaces it.
        double bestDistance = 3.0;
        for (std::size_t c = 0; c < centres.size(); ++c) {
            const double distance = VoiceprintClustering::cosineDistance(units[k], centres[c]);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = c;
            }
        }
        pieces[printed[k]].cluster = best;
        // 1 at the centre, down to -1 for the opposite direction; `VoiceprintPlan::segments`
        // clamps it to 0 ... 1.
        pieces[printed[k]].quality = 1.0 - bestDistance;
    }
    // Clustered pieces take back their own label, since average linkage can leave a piece nearer
    // to another cluster's centre. Without this a cluster could lose all its pieces, and an exact
    // speaker count would no longer hold.
    for (std::size_t c = 0; c < clustered.size(); ++c) {
        VoiceprintPiece& piece = pieces[printed[clustered[c]]];
        piece.cluster = labels[c];
        piece.quality = 1.0 - VoiceprintClustering::cosineDistance(units[clustered[c]], centres[labels[c]]);
    }
}

DiarizerOutput VoiceprintDiarizer::output(const std::vector<VoiceprintPiece>& pieces, double gapSeconds) {
    DiarizerOutput output;
    std::vector<std::string> names;
    // Has to run first: it fills `names`, indexed by cluster number, which sizes the sums and
    // labels the windows below.
    output.segments = VoiceprintPlan::segments(pieces, gapSeconds, names);
    std::vector<std::vector<double>> sums(names.size(), std::vector<double>(VoiceprintExtractor::dimension, 0.0));
    std::vector<std::size_t> counts(names.size(), 0);
    for (const VoiceprintPiece& piece : pieces) {
        if (!piece.cluster) continue;
        const std::size_t cluster = *piece.cluster;
        // Sums the raw voiceprints, so a centroid is in the same units as the embeddings in the
        // windows.
        for (std::size_t d = 0; d < piece.voiceprint.size(); ++d) sums[cluster][d] += piece.voiceprint[d];
        ++counts[cluster];
        output.windows.push_back(EmbeddingWindow{
            names[cluster], static_cast<double>(piece.span.start) / DiarizationSampleSource::sampleRate,
            static_cast<double>(piece.span.end) / DiarizationSampleSource::sampleRate, FloatVector{piece.voiceprint}});
    }
    for (std::size_t cluster = 0; cluster < names.size(); ++cluster) {
        // A cluster number that no piece carries has an empty name and no count to divide by.
        if (counts[cluster] == 0 || names[cluster].empty()) continue;
        std::vector<float> centroid(sums[cluster].size());
        for (std::size_t d = 0; d < centroid.size(); ++d)
            centroid[d] = static_cast<float>(sums[cluster][d] / static_cast<double>(counts[cluster]));
        output.centroids[names[cluster]] = FloatVector{centroid};
    }
    return output;
}

DiarizerOutput VoiceprintDiarizer::diarize(const DiarizationRequest& request, const Progress& progress,
                                           std::stop_token stopToken) {
    DiarizationLog::throwIfStopped(stopToken);
    // Opened outside the try block, so a failure to open keeps its own error. The clock starts
    // afterwards and leaves the opening out of the processing time.
    const Int16CAFSampleSource source(request.audio);
    const BootClock::time_point started = clock_();
    const DiarizationEngineConfig config = configuration_.offlineConfig(request.speakers);
    if (progress) progress(0.0);

    const auto elapsed = [&] { return std::chrono::duration<double>(clock_() - started).count(); };
    DiarizerOutput result;
    try {
        const auto prepared = [&progress](double done, double total) {
            // Written as a negation so that a NaN total is rejected too.
            if (!progress || !(total >= 1)) return;
            // Leaves the last 5% for the finished result: 1 of 2 reports 0.475, and 1.0 follows
            // after the final stop check.
            progress(std::min(done * 0.95 / total, 0.95));
        };
        result = process(source, config, prepared, stopToken);
        result.processingSeconds = elapsed();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        // An error raised once a stop was requested counts as the stop.
        if (stopToken.stop_requested()) throw CancellationError();
        throw DiarizationLog::failed(error, "Try again.");
    }
    // Catches a stop that came after the last check inside the work, before anything is logged as
    // done.
    DiarizationLog::throwIfStopped(stopToken);
    DiarizationLog::diarized(request.track, source.sampleCount(), result);
    if (progress) progress(1.0);
    return result;
}

}  // namespace auren
