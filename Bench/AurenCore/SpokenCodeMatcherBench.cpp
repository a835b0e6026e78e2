// The spoken-code matcher on long dictation. A stretch of 200 words is
// refused by the 120-piece limit before any search: its cost is compared with
// reading the same words into pieces, the least any check must do. A stretch
// of exactly 120 pieces that fails only at its last word makes the search
// visit every reachable state once; its count is shown beside the size of the
// state space the limits allow, and its time beside std::regex_match of the
// same words against the token's spoken form (each slash either spoken or
// typed), which fails at the same last word.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <regex>
#include <string>

#include "AurenCore/Language/SpokenCodeMatcher.hpp"

namespace {

using namespace auren;

// "slash usr slash local slash ..." of `words` words.
std::string dictatedPath(int words) {
    static const char* names[] = {"usr", "local", "share", "murmel", "scripts", "build", "tmp", "cache"};
    std::string text;
    for (int i = 0; i < words; ++i) {
        if (!text.empty()) text += ' ';
        text += i % 2 == 0 ? "slash" : names[(i / 2) % 8];
    }
    return text;
}

std::string pathToken(int words) {
    static const char* names[] = {"usr", "local", "share", "murmel", "scripts", "build", "tmp", "cache"};
    std::string token;
    for (int i = 0; i < words; ++i) token += i % 2 == 0 ? "/" : names[(i / 2) % 8];
    return token;
}

void SaysRefuses200Words(benchmark::State& state) {
    const std::string words = dictatedPath(200);
    const std::string token = pathToken(40);
    for (auto _ : state) benchmark::DoNotOptimize(SpokenCode::says(token, words, "en", true));
    state.SetLabel("ours: says() on 200 words");
}

void PiecesOf200Words(benchmark::State& state) {
    const std::string words = dictatedPath(200);
    for (auto _ : state) benchmark::DoNotOptimize(SpokenCode::pieces(words));
    state.SetLabel("bound: pieces() of the same words");
}

void SaysNearMissAt120Pieces(benchmark::State& state) {
    // 120 words, the last one wrong: every placement must be tried.
    const std::string words = dictatedPath(119) + " cash";
    const std::string token = pathToken(120);
    std::size_t explored = 0;
    std::size_t elements = 0;
    std::size_t longestPart = 0;
    const auto tokenElements = *SpokenCode::elements(token);
    for (const auto& element : tokenElements) {
        ++elements;
        longestPart = std::max(longestPart, element.value.size());
    }
    for (auto _ : state) {
        SpokenCode::Matcher matcher(tokenElements, SpokenCode::pieces(words), "en", true);
        benchmark::DoNotOptimize(matcher.match(0, 0, false));
        explored = matcher.failedStates();
    }
    state.counters["states"] = static_cast<double>(explored);
    // element x piece x offset x chunks x strong seen
    state.counters["stateSpace"] = static_cast<double>(elements * 121 * (longestPart + 2) * 4 * 2);
    state.SetLabel("ours: full search, 120 pieces");
}

// The token's spoken form as one regular expression: the words in order,
// each slash written "slash" or "/".
std::regex boundSpokenPattern(int words) {
    static const char* names[] = {"usr", "local", "share", "murmel", "scripts", "build", "tmp", "cache"};
    std::string pattern;
    for (int i = 0; i < words; ++i) {
        if (!pattern.empty()) pattern += ' ';
        pattern += i % 2 == 0 ? std::string("(?:slash|/)") : std::string(names[(i / 2) % 8]);
    }
    return std::regex(pattern, std::regex::ECMAScript | std::regex::optimize);
}

void SaysNearMissAt120PiecesBoundRegexMatch(benchmark::State& state) {
    const std::string words = dictatedPath(119) + " cash";
    const std::regex pattern = boundSpokenPattern(120);
    for (auto _ : state) benchmark::DoNotOptimize(std::regex_match(words, pattern));
    state.SetLabel("bound: std::regex_match, 120 words");
}

BENCHMARK(SaysRefuses200Words);
BENCHMARK(PiecesOf200Words);
BENCHMARK(SaysNearMissAt120Pieces);
BENCHMARK(SaysNearMissAt120PiecesBoundRegexMatch);

}  // namespace
