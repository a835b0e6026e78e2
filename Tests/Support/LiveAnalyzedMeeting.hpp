#pragma once

// A meeting fed to the live Whisper analyzer as a capture hands it over, for
// the tests and measurements on real weights.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeech/Engine/ResultCollector.hpp"
#include "AurenSpeech/Whisper/WhisperAnalyzer.hpp"
#include "Support/TwoVoiceMeeting.hpp"

namespace auren::testsupport {

// The final text `analyzer` hears in `meeting`, fed to its live thread in
// 100 ms inputs; `handing(end)` runs before the input that ends at sample
// `end` is handed over (it may wait until that audio has been said).
inline std::string liveAnalyzedText(WhisperAnalyzer& analyzer, const TwoVoiceMeeting& meeting,
                                    const std::function<void(std::size_t)>& handing = {}) {
    std::size_t next = 0;
    analyzer.start([&](std::stop_token) -> std::optional<AnalyzerInput> {
        if (next >= meeting.samples.size()) return std::nullopt;
        const std::size_t end = std::min(meeting.samples.size(), next + 1600);
        if (handing) handing(end);
        AnalyzerInput input{std::vector<float>(meeting.samples.begin() + static_cast<std::ptrdiff_t>(next),
                                               meeting.samples.begin() + static_cast<std::ptrdiff_t>(end)),
                            WhisperAnalyzer::sampleRate, static_cast<double>(next) / WhisperAnalyzer::sampleRate};
        next = end;
        return input;
    });
    analyzer.finalizeAndFinishThroughEndOfInput();
    ResultCollector collector([](const TranscriptUpdate&) {});
    while (auto result = analyzer.nextResult({})) collector.accept(*result);
    std::string text;
    for (const auto& segment : collector.finalSegments()) text += (text.empty() ? "" : " ") + segment.text;
    return text;
}

}  // namespace auren::testsupport
