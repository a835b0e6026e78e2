// Recognizing 20 speakers of a meeting against a people store of 200 people
// with 20 voice samples each (256-value embeddings), beside a plain loop that
// takes the same 80,000 cosine distances and keeps each pair's nearest sample.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "AurenSpeakers/Recognition/SpeakerRecognizer.hpp"

namespace {

// 20 speakers times 200 people times 20 samples are the 80,000 distances of one iteration; the
// time of the plain loop grows with each of these and with the dimension.
constexpr int speakerCount = 20;
constexpr int personCount = 200;
constexpr int samplesPerPerson = 20;
constexpr std::size_t dimension = 256;

// One id is given to both the run's engine and every person, so the two sides name the same
// embedding model.
const auren::EmbeddingModelID benchModel{"wespeaker", "2"};

// The generator comes in by reference, so each call goes on in its sequence and gives a new
// vector; a copy would give the same one each time. Independent normal values point in random
// directions, so in 256 dimensions two vectors have a cosine distance near 1.
std::vector<float> randomVector(std::mt19937& generator) {
    std::normal_distribution<float> value(0, 1);
    std::vector<float> v(dimension);
    for (auto& x : v) x = value(generator);
    return v;
}

struct RecognizerBenchInput {
    auren::DiarizationRun run;
    auren::SessionVoiceData voice;
    auren::SpeakerProfileDatabase people;

    RecognizerBenchInput() {
        // The fixed seed makes the input the same on every run. The centroids draw from it before
        // the samples, so changing the order or the counts changes all vectors drawn later.
        std::mt19937 generator(11);
        run.id = "run";
        // The engine has to hold a value before its model can be set through the arrow on the next
        // line.
        run.engine = auren::DiarizationEngineInfo{};
        run.engine->embeddingModel = benchModel;
        auren::TrackDiarization track{"mic", auren::TrackPolicy::diarized(), {}, {}};
        for (int s = 0; s < speakerCount; ++s) {
            // This one string ties together the track's cluster, the speaker's cluster list and
            // the key of the centroid, so all three must use it unchanged.
            const std::string cluster = "mic:" + std::to_string(s);
            track.clusters.push_back(auren::ClusterSummary{cluster, "mic", 60});
            run.speakers.push_back(auren::SessionSpeaker{"S" + std::to_string(s), s + 1, {}, {},
                                                         auren::LabelProvenance::diarizer(), {cluster}});
            voice.centroids[cluster] = auren::FloatVector{randomVector(generator)};
        }
        run.tracks.push_back(std::move(track));
        for (int p = 0; p < personCount; ++p) {
            auren::SpeakerProfile person;
            person.id = "P" + std::to_string(p);
            person.displayName = person.id;
            person.embeddingModel = benchModel;
            person.recognitionEnabled = true;
            for (int i = 0; i < samplesPerPerson; ++i) {
                auren::VoiceprintSample sample;
                // The session ids m0 to m19 repeat from person to person, so each person has one
                // sample from each of the same 20 sessions.
                sample.sessionID = "m" + std::to_string(i);
                sample.embedding = auren::FloatVector{randomVector(generator)};
                person.samples.push_back(std::move(sample));
            }
            people.profiles.push_back(std::move(person));
        }
    }
};

const RecognizerBenchInput& recognizerBenchInput() {
    static const RecognizerBenchInput input;
    return input;
}

void BM_RecognizeStoreOurs(benchmark::State& state) {
    const auto& input = recognizerBenchInput();
    for (auto _ : state) {
        // A default date is passed in place of the current time, so the input does not change from
        // run to run.
        auto result = auren::SpeakerRecognizer::recognize(input.run, input.voice, input.people, auren::Date{});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_RecognizeStoreOurs)->Unit(benchmark::kMillisecond);

void BM_RecognizeStoreBoundPlainCosine(benchmark::State& state) {
    const auto& input = recognizerBenchInput();
    for (auto _ : state) {
        double total = 0;
        for (const auto& [cluster, centroid] : input.voice.centroids) {
            const auto& a = centroid.values;
            for (const auto& person : input.people.profiles) {
                // 2 is the greatest cosine distance, that of opposite vectors, so it is a valid
                // start for the minimum.
                double nearest = 2;
                for (const auto& sample : person.samples) {
                    const auto& b = sample.embedding.values;
                    double dot = 0;
                    double aa = 0;
                    double bb = 0;
                    for (std::size_t i = 0; i < dimension; ++i) {
                        // The cast makes the product and the sum double. Both norms are summed
                        // again for every sample, though the centroid's stays the same, which
                        // keeps this the plain loop it is meant to be.
                        dot += static_cast<double>(a[i]) * b[i];
                        aa += static_cast<double>(a[i]) * a[i];
                        bb += static_cast<double>(b[i]) * b[i];
                    }
                    // Vectors of the same direction give 0, right angles 1 and opposite ones 2,
                    // whatever their lengths. A vector of zeros would give NaN, and with nearest
                    // as its first argument std::min would then keep the old value.
                    nearest = std::min(nearest, 1 - dot / (std::sqrt(aa) * std::sqrt(bb)));
                }
                // Adding up the nearest distance of all 4,000 pairs makes the final total depend
                // on each of them, so the compiler can't drop the work.
                total += nearest;
            }
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_RecognizeStoreBoundPlainCosine)->Unit(benchmark::kMillisecond);

}  // namespace
