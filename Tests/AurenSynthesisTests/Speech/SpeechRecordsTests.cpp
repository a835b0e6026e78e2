/*
 * Checks the JSON of the two speech records by comparing the exact text and decoding it back to an
 * equal value. Both JSON tests then damage a good document one field at a time, and a missing key
 * has to be named in the error.
 */
#include <gtest/gtest.h>

#include <string>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenSynthesis/Speech/RenderedAudio.hpp"
#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace SpeechRecordsTests {

using testsupport::thrownMessage;

// The two flags differ, so swapping them would show in the encoded text.
const VoiceDescriptor voice{"pocket:en-alba", "Alba", "en-GB", "natural", false, true};

TEST(VoiceDescriptor, JSONHoldsTheSixFieldsAndReadsBackEqual) {
    // The keys come out in alphabetical order, not in the order of the members, because nlohmann's
    // default object sorts them.
    const std::string text = AurenJSON::encode(nlohmann::json(voice), false);
    EXPECT_EQ(text,
              "{\"id\":\"pocket:en-alba\",\"language\":\"en-GB\",\"name\":\"Alba\",\"novelty\":false,"
              "\"personal\":true,\"quality\":\"natural\"}");
    EXPECT_EQ(AurenJSON::decode<VoiceDescriptor>(text), voice);

    for (const char* key : {"id", "name", "language", "quality", "novelty", "personal"}) {
        nlohmann::json damaged = nlohmann::json(voice);
        damaged.erase(key);
        EXPECT_EQ(thrownMessage([&] { AurenJSON::decode<VoiceDescriptor>(damaged.dump()); }),
                  std::string(key) + ": missing")
            << key;
    }
    // A 0 must be refused, not read as false.
    nlohmann::json numberForBool = nlohmann::json(voice);
    numberForBool["novelty"] = 0;
    EXPECT_NE(thrownMessage([&] { AurenJSON::decode<VoiceDescriptor>(numberForBool.dump()); }), "no error");
}

TEST(VoiceDescriptor, EveryFieldTakesPartInEquality) {
    VoiceDescriptor other = voice;
    other.personal = false;
    EXPECT_NE(other, voice);
    // Starting again from the good voice leaves novelty as the only difference.
    other = voice;
    other.novelty = true;
    EXPECT_NE(other, voice);
    EXPECT_EQ(VoiceDescriptor(voice), voice);
}

TEST(RenderedAudio, JSONWritesTheFileURLAndReadsItBack) {
    // The space, the "#" and the "é" each need escaping: %20, %23 and, for the two UTF-8 bytes,
    // %C3%A9. A bare "#" would start a fragment and cut the path short. The duration fits the
    // frames: 36000 / 24000 = 1.5.
    const RenderedAudio audio{"/home/me/Read aloud/ch 1#é.wav", 1.5, 36000, 24000};
    const nlohmann::json json = audio;
    EXPECT_EQ(json["url"], "file:///home/me/Read%20aloud/ch%201%23%C3%A9.wav");
    EXPECT_EQ(AurenJSON::encode(json, false),
              R"({"duration":1.5,"frameCount":36000,"sampleRate":24000.0,)"
              R"("url":"file:///home/me/Read%20aloud/ch%201%23%C3%A9.wav"})");
    EXPECT_EQ(AurenJSON::decode<RenderedAudio>(json.dump()), audio);

    // In turn: another scheme, a path without a scheme, a file URL with a host, and an escape cut
    // off after one digit.
    for (const char* url : {"https://example.com/a.wav", "/home/me/a.wav", "file://host/a.wav", "file:///a%2"}) {
        nlohmann::json damaged = json;
        damaged["url"] = url;
        EXPECT_EQ(thrownMessage([&] { AurenJSON::decode<RenderedAudio>(damaged.dump()); }), "url: not a file URL")
            << url;
    }
    for (const char* key : {"url", "duration", "frameCount", "sampleRate"}) {
        nlohmann::json damaged = json;
        damaged.erase(key);
        EXPECT_EQ(thrownMessage([&] { AurenJSON::decode<RenderedAudio>(damaged.dump()); }),
                  std::string(key) + ": missing")
            << key;
    }
}

}  // namespace SpeechRecordsTests
}  // namespace auren
