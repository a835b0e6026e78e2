/*
 * Serves a track from a vector the object owns; the vector is public, so replacing its contents
 * changes the reported length as well as what later reads return.
 */
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "AurenSpeakers/Echo/EchoAudioSource.hpp"

namespace auren {

// A track held in memory.
class InMemoryEchoAudio final : public EchoAudioSource {
public:
    explicit InMemoryEchoAudio(std::vector<float> samples) : samples(std::move(samples)) {}

    std::int64_t sampleCount() const override { return static_cast<std::int64_t>(samples.size()); }
    void read(std::int64_t from, std::int64_t count, float* destination) const override;

    std::vector<float> samples;
};

}  // namespace auren
