/*
 * Turns a track's samples into named speaker segments with pretrained networks. Loading builds one
 * bundle of weights, two networks and a PLDA transform, and checks that they fit together;
 * processing accepts only such a bundle. Control then runs in a fixed order: find audible ranges,
 * segment windows, cut pieces for embedding, embed them in steps, cluster the embeddings, and map
 * the clusters back onto frames. The list of pieces ties the later stages together, since
 * embeddings, labels and posteriors are all read by piece index. Timings gather in a local value
 * and reach the shared field under a lock when a run succeeds.
 */
#include "AurenDiarization/Engine/GgmlDiarizationEngine.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/EmbeddingNetwork.hpp"
#include "AurenDiarization/Engine/EmbeddingPlan.hpp"
#include "AurenDiarization/Engine/KaldiFbank.hpp"
#include "AurenDiarization/Engine/PldaTransform.hpp"
#include "AurenDiarization/Engine/PowersetDecoding.hpp"
#include "AurenDiarization/Engine/SegmentationNetwork.hpp"
#include "AurenDiarization/Engine/SpeakerAssignment.hpp"
#include "AurenDiarization/Engine/SpeakerClustering.hpp"
#include "AurenDiarization/Engine/TrackActivity.hpp"
#include "AurenGgml/GgmlLog.hpp"

namespace auren {

namespace {

// What load hands out behind the base type and process casts back to. The pointers are
// dereferenced there without a null check, so a bundle must leave load with all of them set.
class GgmlDiarizationModels final : public DiarizationEngineModels {
public:
    // Declared first and so destroyed last, after the networks and the transform that were loaded
    // from it.
    std::shared_ptr<const DiarizationWeights> weights;
    std::unique_ptr<SegmentationNetwork> segmentation;
    std::unique_ptr<EmbeddingNetwork> embedding;
    std::unique_ptr<PldaTransform> plda;
};

using GgmlEngineClock = std::chrono::steady_clock;

// The segmentation's classes: sets of three local speakers, two at most at once.
constexpr int ggmlEngineLocalSpeakers = 3;
// With at most two of three speakers at once there are 1 + 3 + 3 = 7 sets: nobody, one alone, or a
// pair. Both load and process build their decoding from these two constants, so the check made at
// load also holds for the decoding used later.
constexpr int ggmlEngineSpeakersAtOnce = 2;

double ggmlEngineSeconds(GgmlEngineClock::time_point since) {
    return std::chrono::duration<double>(GgmlEngineClock::now() - since).count();
}

// The speaker-count hint of a call: values of 0 or less mean no bound.
SpeakerClustering::CountHint ggmlEngineHint(const DiarizationEngineConfig& config) {
    // An absent value and a value of 0 or less give the same result, and the sign is tested before
    // the cast because a negative number would become a huge unsigned bound.
    const auto bound = [](const std::optional<std::int64_t>& value) -> std::optional<std::size_t> {
        if (!value || *value <= 0) return std::nullopt;
        return static_cast<std::size_t>(*value);
    };
    SpeakerClustering::CountHint hint;
    // A usable exact count wins and the range is then not read: exact 2 with minimum 3 gives just
    // 2. An exact count of 0 is no bound, so the minimum and maximum apply instead.
    hint.exactly = bound(config.exactSpeakers);
    if (!hint.exactly) {
        hint.minimum = bound(config.minimumSpeakers);
        hint.maximum = bound(config.maximumSpeakers);
    }
    return hint;
}

// Called at the start of process, so bad settings fail before any sample is read.
SpeakerClustering::Settings ggmlEngineClusteringSettings(const DiarizationEngineConfig& config) {
    // Written as a negated comparison so that a NaN threshold is rejected too; infinity passes the
    // first test and needs the second. The iteration limit also keeps the later cast to int within
    // range.
    if (!(config.clusteringThreshold > 0) || !std::isfinite(config.clusteringThreshold) ||
        config.vbxMaxIterations < 1 || config.vbxMaxIterations > 100000) {
        throw AurenError::invalidInput("The speaker clustering's settings are out of range.");
    }
    SpeakerClustering::Settings settings;
    settings.threshold = config.clusteringThreshold;
    settings.vbx.fa = config.warmStartFa;
    settings.vbx.fb = config.warmStartFb;
    settings.vbx.maxIterations = static_cast<int>(config.vbxMaxIterations);
    return settings;
}

// The embedding network, and the threads each step of it takes.
struct GgmlEngineEmbedder {
    const EmbeddingNetwork& network;
    // A function rather than a number, so that each step asks again and can follow the cores that
    // are free at that time.
    std::function<ThreadBudget::Grant()> threadsNow;
};

// The pieces' embeddings, a few pieces a step: the stop checked and the
// fraction done reported after each step. Each piece's samples are read
// from the source just for its features.
std::vector<std::vector<double>> ggmlEngineEmbed(const GgmlEngineEmbedder& embedder, const KaldiFbank& fbank,
                                                 const DiarizationSampleSource& source,
                                                 const std::vector<EmbeddingPlan::Piece>& pieces,
                                                 std::size_t piecesPerStep, GgmlDiarizationEngine::Timings& timings,
                                                 std::stop_token token, const std::function<void(double)>& report) {
    std::vector<std::vector<double>> embeddings;
    embeddings.reserve(pieces.size());
    std::vector<float> samples;
    // The last step may be short: 10 pieces at 4 a step run as 0 to 3, 4 to 7 and 8 to 9. The step
    // size must be at least 1 or the loop would not advance, which the engine's constructor
    // ensures.
    for (std::size_t first = 0; first < pieces.size(); first += piecesPerStep) {
        if (token.stop_requested()) throw CancellationError();
        const auto end = std::min(pieces.size(), first + piecesPerStep);
        auto started = GgmlEngineClock::now();
        std::vector<std::vector<float>> features;
        for (std::size_t index = first; index < end; ++index) {
            const auto& piece = pieces[index];
            // One buffer serves all the pieces and takes the exact length of each, so no samples
            // of a longer piece before it reach the features.
            samples.resize(static_cast<std::size_t>(piece.end - piece.start));
            source.copySamples(samples.data(), piece.start, piece.end - piece.start);
            features.push_back(fbank.compute(samples));
        }
        timings.features += ggmlEngineSeconds(started);
        // The clock restarts so that features and embedding are timed apart; both sums grow over
        // the steps. The grant taken next lives until the end of this iteration.
        started = GgmlEngineClock::now();
        // The cores free now, for this step.
        const ThreadBudget::Grant threads = embedder.threadsNow();
        const auto computed = embedder.network.embed({features.begin(), features.end()}, threads.threads);
        timings.embedding += ggmlEngineSeconds(started);
        // Appended in piece order, which keeps embeddings[p] the embedding of pieces[p], as
        // clustering and the result rely on. The values widen to double here.
        for (const auto& embedding : computed) embeddings.emplace_back(embedding.begin(), embedding.end());
        // Ends at exactly 1, as end equals the piece count in the last step. With 10 pieces at 4 a
        // step the fractions are 0.4, 0.8 and 1, which process reports as 58, 86 and 100.
        report(static_cast<double>(end) / static_cast<double>(pieces.size()));
    }
    return embeddings;
}

// Speakers named S1, S2, ... by their first span; segments with the mean
// responsibility of their speaker's pieces inside them (of all its pieces
// when none is); centroids; the pieces' embeddings when asked.
DiarizationEngineResult ggmlEngineResult(const std::vector<EmbeddingPlan::Piece>& pieces,
                                         const std::vector<std::vector<double>>& embeddings,
                                         const SpeakerClustering::Result& clustered,
                                         const std::vector<SpeakerAssignment::Span>& spans, double sampleRate,
                                         bool exposeChunkEmbeddings) {
    const auto speakers = clustered.centroids.size();
    std::vector<std::string> names(speakers);
    std::size_t named = 0;
    // Numbers go by first appearance in the spans, not by cluster index: spans of clusters 2, 0, 2
    // name cluster 2 S1 and cluster 0 S2.
    for (const auto& span : spans) {
        if (names[span.speaker].empty()) names[span.speaker] = "S" + std::to_string(++named);
    }
    // A cluster can own pieces or a centroid and still have no span. It takes the next free
    // number, since centroids are keyed by name and unnamed clusters would overwrite each other
    // under the empty key.
    for (auto& name : names) {
        if (name.empty()) name = "S" + std::to_string(++named);
    }
    std::vector<double> meanPosterior(speakers, 0.0);
    std::vector<double> pieceCount(speakers, 0.0);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        meanPosterior[clustered.labels[p]] += clustered.posteriors[p];
        pieceCount[clustered.labels[p]] += 1;
    }
    // A cluster without pieces keeps a mean of 0 instead of dividing by zero.
    for (std::size_t k = 0; k < speakers; ++k) {
        if (pieceCount[k] > 0) meanPosterior[k] /= pieceCount[k];
    }
    const auto seconds = [&](std::int64_t sample) {
        return static_cast<float>(static_cast<double>(sample) / sampleRate);
    };
    DiarizationEngineResult result;
    for (const auto& span : spans) {
        double sum = 0;
        double count = 0;
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            // Any overlap counts, not just full containment, and the ends are exclusive: a piece
            // that ends at sample 16000 does not count for a span that starts there. Each piece
            // weighs the same however much of it overlaps.
            if (clustered.labels[p] == span.speaker && pieces[p].start < span.end && pieces[p].end > span.start) {
                sum += clustered.posteriors[p];
                count += 1;
            }
        }
        const double quality = count > 0 ? sum / count : meanPosterior[span.speaker];
        result.segments.push_back(
            {names[span.speaker], seconds(span.start), seconds(span.end), static_cast<float>(quality)});
    }
    std::map<std::string, std::vector<float>> centroids;
    for (std::size_t k = 0; k < speakers; ++k) {
        centroids[names[k]] = {clustered.centroids[k].begin(), clustered.centroids[k].end()};
    }
    result.centroids = std::move(centroids);
    if (exposeChunkEmbeddings) {
        std::vector<DiarizationChunkEmbedding> chunks;
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            chunks.push_back({names[clustered.labels[p]], seconds(pieces[p].start), seconds(pieces[p].end),
                              std::vector<float>(embeddings[p].begin(), embeddings[p].end())});
        }
        result.chunkEmbeddings = std::move(chunks);
    }
    return result;
}

}  // namespace

GgmlDiarizationEngine::GgmlDiarizationEngine(Options options) : options_(std::move(options)) {
    // A step of 0 pieces would leave the embedding loop at its first piece for ever.
    options_.piecesPerStep = std::max<std::size_t>(1, options_.piecesPerStep);
}

std::shared_ptr<const DiarizationEngineModels> GgmlDiarizationEngine::load(const std::filesystem::path& folder,
                                                                            std::stop_token token) {
    if (token.stop_requested()) throw CancellationError();
    GgmlLog::route();
    auto models = std::make_shared<GgmlDiarizationModels>();
    models->weights = DiarizationWeights::load(folder / options_.weightsFile, options_.expectedSources);
    models->segmentation = SegmentationNetwork::load(models->weights);
    const PowersetDecoding decoding(ggmlEngineLocalSpeakers, ggmlEngineSpeakersAtOnce);
    // The decoding reads the network's output by class, so a model trained for another set of
    // speakers has to fail here and not later with wrong labels.
    if (models->segmentation->classCount() != static_cast<std::int64_t>(decoding.classCount())) {
        throw AurenError::invalidInput(
            "The speaker segmentation's classes are not those of three speakers, at most two at once.");
    }
    if (token.stop_requested()) throw CancellationError();
    models->embedding = EmbeddingNetwork::load(*models->weights, {std::max(1, options_.threads), options_.embeddingPrecision});
    models->plda = std::make_unique<PldaTransform>(PldaTransform::fromWeights(*models->weights, "xvector", "plda"));
    // The embeddings go into this transform during clustering, so their length must be its input
    // length.
    if (models->plda->inputDimension() != models->embedding->dimension()) {
        throw AurenError::invalidInput("The speaker embedding and its PLDA transform do not fit together.");
    }
    return models;
}

// Measures the mean energy of each frame and keeps the frames above a fixed floor. The ranges come
// out in ascending order without overlap, with at least 8000 samples between neighbours; a silent
// or empty track gives none.
std::vector<TrackSegmentation::SpeechRange> GgmlDiarizationEngine::audibleRanges(
    const DiarizationSampleSource& source) {
    constexpr std::int64_t join = 8000;
    // A mean square of 10^-5.5, about 3.2e-6, is an RMS amplitude of about 0.0018, or 55 dB below
    // full scale for samples within ±1.
    const double floor = std::pow(10.0, -5.5);
    const auto total = std::max<std::int64_t>(0, source.sampleCount());
    std::vector<TrackSegmentation::SpeechRange> ranges;
    std::vector<float> block;
    for (std::int64_t from = 0; from < total; from += gateBlockSamples) {
        const auto count = std::min(gateBlockSamples, total - from);
        block.resize(static_cast<std::size_t>(count));
        source.copySamples(block.data(), from, count);
        // Blocks are whole frames: a frame never spans two.
        for (std::int64_t start = 0; start < count; start += gateFrameSamples) {
            // The track's last frame may be short, so the energy is divided by its real length and
            // not by the nominal one.
            const auto end = std::min(count, start + gateFrameSamples);
            double energy = 0;
            for (auto index = static_cast<std::size_t>(start); index < static_cast<std::size_t>(end); ++index) {
                energy += double(block[index]) * block[index];
            }
            // The negated comparison also treats a frame whose energy is NaN as quiet.
            if (!(energy / static_cast<double>(end - start) > floor)) continue;
            const auto first = from + start;
            // Extending the previous range takes in the quiet samples between. After a range
            // ending at 16000, a loud frame at 23200 is joined (7200 apart), while one at 24000
            // starts a new range, as 8000 is not below the limit.
            if (!ranges.empty() && first - ranges.back().end < join) {
                ranges.back().end = from + end;
            } else {
                ranges.push_back({first, from + end});
            }
        }
    }
    return ranges;
}

ThreadBudget::Grant GgmlDiarizationEngine::threadsNow() const {
    return ThreadBudget::grant(options_.threads, options_.budget, 256);
}

GgmlDiarizationEngine::Timings GgmlDiarizationEngine::lastTimings() const {
    MutexLock lock(timingsLock_);
    return timings_;
}

DiarizationEngineResult GgmlDiarizationEngine::process(const DiarizationEngineModels& models,
                                                       const DiarizationSampleSource& source,
                                                       const DiarizationEngineConfig& config, const Progress& progress,
                                                       std::stop_token token) {
    // The interface passes the base type, so bundles made by another engine are possible; the
    // pointer form of the cast gives null for them instead of throwing std::bad_cast.
    const auto* loaded = dynamic_cast<const GgmlDiarizationModels*>(&models);
    if (loaded == nullptr) throw AurenError::invalidInput("The speaker models were not loaded by this engine.");
    const auto report = [&](double done) {
        if (progress) progress(done, 100.0);
    };
    // Kept until clustering, but built now so that invalid settings do not cost a whole
    // segmentation and embedding first.
    const auto settings = ggmlEngineClusteringSettings(config);
    Timings timings;
    report(0);
    if (token.stop_requested()) throw CancellationError();

    // Segmentation of the windows that hear speech.
    auto started = GgmlEngineClock::now();
    const auto total = std::max<std::int64_t>(0, source.sampleCount());
    // A speech finder given in the options replaces the energy gate entirely; its ranges are used
    // as they come.
    const auto speech = options_.speech ? options_.speech(source) : audibleRanges(source);
    if (speech.empty()) throw DiarizationNoSpeech();
    const auto& network = *loaded->segmentation;
    const PowersetDecoding decoding(ggmlEngineLocalSpeakers, ggmlEngineSpeakersAtOnce);
    TrackSegmentation::Options segmentation;
    segmentation.windowSeconds = config.segmentationWindowSeconds;
    segmentation.stepRatio = config.segmentationStepRatio;
    // The cores free now, for this track's segmentation.
    std::optional<ThreadBudget::Grant> threads(threadsNow());
    segmentation.threads = threads->threads;
    // Three windows a thread: each direction's recurrence of six windows one task.
    segmentation.batchWindows = std::clamp<std::size_t>(3 * static_cast<std::size_t>(threads->threads), 6, 24);
    const auto windows = TrackSegmentation::segment(network, decoding, source, speech, segmentation, token);
    // Ends this grant before the embedding asks for its own at each step; held on, it would span
    // the rest of the run.
    threads.reset();
    // Includes the search for speech, as the clock started before it.
    timings.segmentation = ggmlEngineSeconds(started);
    report(30);

    // The stretches spoken alone, each embedded once.
    EmbeddingPlan::Settings plan;
    plan.sampleRate = network.frames().sampleRate();
    plan.frameStep = network.frames().step();
    plan.receptiveField = network.frames().receptiveField();
    // Asked of the same options that segment used, so the piece planning and the windows agree on
    // the window length. Only that length is read, hence the track length of 0.
    plan.windowSamples = TrackSegmentation::plan(0, plan.sampleRate, segmentation, {}).windowSamples;
    plan.minimumSeconds = config.minSegmentDurationSeconds;
    plan.gapSeconds = config.minGapDurationSeconds;
    plan.excludeOverlap = config.embeddingExcludeOverlap;
    // Pieces are 10 seconds long unless the minimum duration is longer: a minimum of 1 gives 10, a
    // minimum of 12 gives 12, so the piece length never falls below the minimum.
    plan.pieceSeconds = std::max(10.0, config.minSegmentDurationSeconds);
    const auto& embedder = *loaded->embedding;
    KaldiFbank::Options fbankOptions;
    fbankOptions.sampleRate = plan.sampleRate;
    fbankOptions.bins = embedder.bins();
    const KaldiFbank fbank(fbankOptions);
    std::vector<EmbeddingPlan::Piece> pieces;
    for (const auto& piece : EmbeddingPlan::pieces(windows, total, plan)) {
        // Pieces with too few feature frames for the network are dropped before embedding. From
        // here on only the filtered list is used, so that its indices match the embeddings and
        // labels.
        if (fbank.frameCount(static_cast<std::size_t>(piece.end - piece.start)) >= embedder.minimumFrames()) {
            pieces.push_back(piece);
        }
    }
    if (pieces.empty()) throw DiarizationNoSpeech();
    const auto embeddings = ggmlEngineEmbed({embedder, [this] { return threadsNow(); }}, fbank, source, pieces, options_.piecesPerStep, timings, token,
                                            [&](double fraction) { report(30 + 70 * fraction); });
    // The embedding loop checks for a stop before each step, so one requested during the last step
    // is caught here.
    if (token.stop_requested()) throw CancellationError();

    // Who is who, back onto the track's frames.
    started = GgmlEngineClock::now();
    const auto clustered = SpeakerClustering::cluster(embeddings, *loaded->plda, ggmlEngineHint(config), settings);
    const auto speakers = clustered.centroids.size();
    // One geometry serves both directions: placing pieces on the windows' frames and turning
    // active frames back into samples.
    const SpeakerAssignment::Geometry geometry{plan.frameStep, plan.receptiveField, total};
    const auto local = SpeakerAssignment::localSpeakers(windows, pieces, clustered.labels, speakers, geometry);
    const auto combined = TrackActivity::combine(windows, local, speakers, plan.frameStep);
    // The pause in whole samples, held between 0 and an hour: 0.5 seconds at 16000 samples a
    // second is 8000.
    const auto gap = std::llround(std::clamp(config.minGapDurationSeconds, 0.0, 3600.0) * plan.sampleRate);
    const auto spans = SpeakerAssignment::spans(TrackActivity::active(combined, config.exclusiveSegments), geometry,
                                                gap, config.exclusiveSegments);
    // Clusters may exist and still leave no active frames; that ends like a track without speech,
    // and the stored timings stay those of the last successful run.
    if (spans.empty()) throw DiarizationNoSpeech();

    auto result = ggmlEngineResult(pieces, embeddings, clustered, spans, plan.sampleRate,
                                   config.exposeChunkEmbeddings);
    timings.clustering = ggmlEngineSeconds(started);
    {
        // The lock is held just for the copy, so a reader sees the figures of one whole run and
        // does not wait for the processing.
        MutexLock lock(timingsLock_);
        timings_ = timings;
    }
    report(100);
    return result;
}

}  // namespace auren
