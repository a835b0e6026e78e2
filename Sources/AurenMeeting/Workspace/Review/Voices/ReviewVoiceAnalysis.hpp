#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace auren {

// How far the review's voice analysis pass is (ReviewSession::VoiceAnalysis),
// compared by value. The cases, in this order: a pass is working; the last
// pass failed; no pass runs and no result is held (after opening and after
// any stop); the last pass ended and its embeddings are held.
struct ReviewVoiceAnalysis {
    struct Running {
        std::int64_t done = 0;   // tracks finished
        std::int64_t total = 0;  // tracks of the pass
        bool operator==(const Running&) const = default;
    };
    struct Failed {
        std::string description;  // the failure's sentence
        bool operator==(const Failed&) const = default;
    };
    struct Off {
        bool operator==(const Off&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };

    std::variant<Running, Failed, Off, Ready> value = Off{};

    static ReviewVoiceAnalysis running(std::int64_t done, std::int64_t total) { return {Running{done, total}}; }
    static ReviewVoiceAnalysis failed(std::string description) { return {Failed{std::move(description)}}; }
    static ReviewVoiceAnalysis off() { return {Off{}}; }
    static ReviewVoiceAnalysis ready() { return {Ready{}}; }

    bool isRunning() const noexcept { return std::holds_alternative<Running>(value); }
    bool isOff() const noexcept { return std::holds_alternative<Off>(value); }
    bool isReady() const noexcept { return std::holds_alternative<Ready>(value); }
    bool isFailed() const noexcept { return std::holds_alternative<Failed>(value); }

    bool operator==(const ReviewVoiceAnalysis&) const = default;
};

}  // namespace auren
