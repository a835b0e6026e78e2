#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/ChunkEchoAudio.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/TestEnv.hpp"
#include "LiveSessionTestSupport.hpp"

namespace auren::testsupport {

inline constexpr std::int64_t echoCallRate = 16000;

// A stretch of a call: the call's audio is noise, and the microphone hears
// the room and, in its first 10 seconds only, the call 100 ms late (too
// few windows for an echo: the check from the chunks decides).
struct CallStretch {
    double start = 0;  // seconds on the session timeline
    double seconds = 0;
};

// A call recorded in 30-second chunks as a recorder writes it, 10 seconds of
// both tracks at a time, with `written` told the session and the seconds
// written so far after each; then finished and its manifest read.
struct RecordedCall {
    LiveSessionFixture fixture;
    SessionManifest manifest;

    RecordedCall(const std::vector<CallStretch>& stretches,
                 const std::function<void(const std::filesystem::path& session, double written)>& written) {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> noise(-0.1F, 0.1F);
        AudioChunkWriter writer(fixture.archive(), 30, true);
        for (const CallStretch& stretch : stretches) {
            for (double at = stretch.start; at < stretch.start + stretch.seconds; at += 10) {
                const auto count = static_cast<std::size_t>(std::min(10.0, stretch.start + stretch.seconds - at) * echoCallRate);
                std::vector<float> call(count + 1600);
                for (float& sample : call) sample = noise(random);
                std::vector<float> heard(count);
                const bool hears = at < 10;
                for (std::size_t i = 0; i < count; ++i) heard[i] = 0.02F * noise(random) + (hears ? 0.3F * call[i] : 0.0F);
                call.erase(call.begin(), call.begin() + 1600);
                writer.append(CapturedAudio{"mic", PCMFrame(heard, echoCallRate, 1, at)});
                writer.append(CapturedAudio{"system", PCMFrame(call, echoCallRate, 1, at)});
                if (written) written(fixture.session(), at + static_cast<double>(count) / echoCallRate);
            }
        }
        writer.finish();
        fixture.close();
        manifest = SessionArchive::readManifest(fixture.session(), testEnv());
    }
    const std::filesystem::path& session() const { return fixture.session(); }

    ChunkEchoAudio track(const std::string& name, const SessionManifest& from) const {
        return ChunkEchoAudio(session(), from, name, EchoAnalysisStage::renderGapSeconds,
                              EchoAnalysisStage::renderKeptSilence, testEnv());
    }
};

}  // namespace auren::testsupport
