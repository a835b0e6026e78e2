/*
 * Sorts shares into three counters, adds one set of counts to another, and writes a set as one
 * line of text or as JSON.
 */
#include "AurenSpeakers/EchoLabels/ShareBuckets.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

void ShareBuckets::add(double share) {
    // This test has no lower bound, so 0.1 counts here just as 0.4 does. NaN fails both tests and
    // ends in atLeast80.
    if (share < 0.5) {
        ++from30To50;
    } else if (share < 0.8) {
        ++from50To80;
    } else {
        ++atLeast80;
    }
}

void ShareBuckets::add(const ShareBuckets& other) {
    from30To50 += other.from30To50;
    from50To80 += other.from50To80;
    atLeast80 += other.atLeast80;
}

std::string ShareBuckets::text() const {
    return "30-50%:" + std::to_string(from30To50) + " 50-80%:" + std::to_string(from50To80) + " \u2265" "80%:"
           + std::to_string(atLeast80);
}

constexpr auto shareBucketsWrittenFields = AUREN_JSON_FIELDS(ShareBuckets, from30To50, from50To80, atLeast80);

void to_json(nlohmann::json& j, const ShareBuckets& value) { JSONFields::encode(j, value, shareBucketsWrittenFields); }

}  // namespace auren
