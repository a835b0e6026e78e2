/*
 * Settles which candidate each window of a track goes to. The choose function scores one window on
 * its own; choices then takes the raw picks of a whole track, pins the windows that are mostly
 * echo, smooths the others and returns the outcome by window index. Candidates are plain indices
 * throughout, so a window's lists and the languages must stand in the same order. No state is kept
 * between calls.
 */
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageMerge.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "AurenCore/Base/SideBySide.hpp"
#include "AurenCore/Session/TrackName.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageMergeUnits.hpp"

namespace auren::LanguageMerge {

namespace {

// A missing, negative or non-finite answer counts as 0, and one above 1 as 1. A NaN let through
// would make the whole score NaN, which never beats another in choose.
double clampedProbability(const LanguageProbabilities& probabilities, const std::string& language) {
    const auto found = probabilities.find(language);
    if (found == probabilities.end() || !std::isfinite(found->second) || found->second < 0) return 0;
    return std::min(found->second, 1.0);
}


// Step 5: the candidate a mostly-echo window is pinned to, if any.
std::optional<std::size_t> echoChoice(const Window& window, std::optional<std::size_t> system) {
    std::optional<std::size_t> pin;
    std::int64_t mostEcho = 0;
    bool systemQualifies = false;
    for (std::size_t c = 0; c < window.size(); ++c) {
        std::int64_t echo = 0;
        std::int64_t words = 0;
        for (const Unit& unit : window[c]) {
            echo += unit.echoWords;
            words += unit.wordCount;
        }
        // At least half of the words must be echo: 2 of 4 qualify, 2 of 5 do not. The first test
        // also drops a candidate with no units, which 0 < 0 would let by.
        if (echo <= 0 || 2 * echo < words) continue;
        if (system && *system == c) systemQualifies = true;
        if (!pin || echo > mostEcho) {
            pin = c;
            mostEcho = echo;
        }
    }
    // The system track's candidate wins once it qualifies, even over one with more echo words;
    // otherwise the highest count does, the lower index on a tie.
    return systemQualifies ? system : pin;
}

// Step 6: a choice switches only where `switchWindows` consecutive windows
// agree; the last windows of a list never switch.
std::vector<std::size_t> smooth(const std::vector<std::size_t>& choices, std::int64_t switchWindows) {
    std::vector<std::size_t> output;
    if (choices.empty()) return output;
    const std::size_t n = switchWindows < 1 ? 1 : static_cast<std::size_t>(switchWindows);
    const auto agreeFrom = [&](std::size_t i) {
        // Too few windows are left from i on. The subtraction cannot wrap, as i is below the size,
        // while i + n could for a huge n.
        if (n > choices.size() - i) return false;
        for (std::size_t k = i + 1; k < i + n; ++k)
            if (choices[k] != choices[i]) return false;
        return true;
    };
    // The opening choice is that of the first agreeing run, and it also covers the windows before
    // it: with n = 2, 0 1 1 0 1 becomes all 1. Without such a run the first choice holds to the
    // end.
    std::size_t current = choices.front();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (agreeFrom(i)) {
            current = choices[i];
            break;
        }
    }
    output.reserve(choices.size());
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i] != current && agreeFrom(i)) current = choices[i];
        output.push_back(current);
    }
    return output;
}

// Step 6 with pins: pinned windows keep their pin and are left out of the
// smoothing of the others.
std::vector<std::size_t> smooth(const std::vector<std::size_t>& choices, std::int64_t switchWindows,
                                const std::vector<std::optional<std::size_t>>& pinned) {
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (i >= pinned.size() || !pinned[i]) free.push_back(choices[i]);
    // Windows on both sides of a pinned one are neighbours here, so a run may reach across it.
    const std::vector<std::size_t> smoothed = smooth(free, switchWindows);
    std::vector<std::size_t> output;
    std::size_t next = 0;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i < pinned.size() && pinned[i])
            output.push_back(*pinned[i]);
        else
            output.push_back(smoothed[next++]);
    }
    return output;
}

}  // namespace

// Step 4: the candidate whose words fit one window best.
std::size_t choose(const Window& window, const std::vector<std::string>& languages, const LanguageScorer& scorer) {
    std::vector<std::size_t> present;
    for (std::size_t c = 0; c < window.size(); ++c)
        if (!window[c].empty()) present.push_back(c);
    if (present.empty()) return 0;
    if (present.size() == 1) return present.front();

    double best = -std::numeric_limits<double>::infinity();
    std::size_t choice = present.front();
    for (const std::size_t c : present) {
        double confidenceSum = 0;
        std::size_t confidenceCount = 0;
        std::string text;
        for (const Unit& unit : window[c]) {
            if (unit.confidence) {
                confidenceSum += *unit.confidence;
                ++confidenceCount;
            }
            if (unit.text.empty()) continue;
            if (!text.empty()) text += ' ';
            text += unit.text;
        }
        // Units without a confidence do not pull the mean down: 0.9, 0.7 and none give 0.8.
        const double confidence = confidenceCount == 0 ? 0 : confidenceSum / static_cast<double>(confidenceCount);
        const double probability =
            text.empty() || !scorer ? 0 : clampedProbability(scorer(text, languages), languages[c]);
        const double score = confidence + probability;
        if (score > best) {
            best = score;
            choice = c;
        }
    }
    return choice;
}

// Step 7: the choices of one track's windows, from their raw choices in
// window order.
Choices choices(const TrackWindows& windows, const std::size_t* raw, const Choices& following,
                std::int64_t switchWindows) {
    std::vector<std::optional<std::size_t>> pins;
    pins.reserve(windows.size());
    for (const auto& [index, window] : windows) {
        // Looks for the followed track's choice in the same window, then only one window back:
        // with entries for 0 and 1, window 2 uses that of 1 and window 3 finds none.
        std::optional<std::size_t> system;
        if (const auto same = following.find(index); same != following.end())
            system = same->second;
        else if (const auto before = following.find(index - 1); before != following.end())
            system = before->second;
        pins.push_back(echoChoice(window, system));
    }
    // raw must hold one choice for each window in the map's ascending order, by which the loop
    // below pairs them up again.
    const std::vector<std::size_t> smoothed =
        smooth(std::vector<std::size_t>(raw, raw + windows.size()), switchWindows, pins);
    Choices result;
    std::size_t i = 0;
    for (const auto& entry : windows) result[entry.first] = smoothed[i++];
    return result;
}

}  // namespace auren::LanguageMerge
