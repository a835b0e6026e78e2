/*
 * Sorts decibel levels into five counters, adds one set of counts to another, and writes a set as
 * one line of text or as JSON.
 */
#include "AurenSpeakers/EchoLabels/LevelBuckets.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

void LevelBuckets::add(double level) {
    // The tests run from high to low, so each branch needs only its lower bound, which belongs to
    // it: -3 counts in from3To1, -3.5 in from6To3. NaN fails every test and reaches the last
    // branch.
    if (level >= 0) {
        ++atLeast0;
    } else if (level >= -1) {
        ++from1To0;
    } else if (level >= -3) {
        ++from3To1;
    } else if (level >= -6) {
        ++from6To3;
    } else {
        ++below6;
    }
}

void LevelBuckets::add(const LevelBuckets& other) {
    atLeast0 += other.atLeast0;
    from1To0 += other.from1To0;
    from3To1 += other.from3To1;
    from6To3 += other.from6To3;
    below6 += other.below6;
}

std::string LevelBuckets::text() const {
    return "\u2265" "0:" + std::to_string(atLeast0) + " \u2212" "1..0:" + std::to_string(from1To0) + " \u2212" "3..\u2212" "1:"
           + std::to_string(from3To1) + " \u2212" "6..\u2212" "3:" + std::to_string(from6To3) + " <\u2212" "6:"
           + std::to_string(below6);
}

constexpr auto levelBucketsWrittenFields =
    AUREN_JSON_FIELDS(LevelBuckets, atLeast0, from1To0, from3To1, from6To3, below6);

void to_json(nlohmann::json& j, const LevelBuckets& value) { JSONFields::encode(j, value, levelBucketsWrittenFields); }

}  // namespace auren
