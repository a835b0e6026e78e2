#pragma once

#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren::testsupport {

// Person P1 of `store` learned voice sample "s1" from speaker S1 of the
// meeting `sessionID` (transcript revision R1), with a digest no extractor
// gives, so a sync of that meeting finds it out of step.
inline void learnSampleFromMeeting(const SpeakerProfileStore& store, const std::string& sessionID) {
    VoiceprintSample sample;
    sample.id = "s1";
    sample.sessionID = sessionID;
    sample.sessionName = "Standup";
    sample.speakerIDs = {"S1"};
    sample.speechSeconds = 25;
    sample.embedding = FloatVector{{1, 0}};
    sample.addedAt = dateFromUnixSeconds(1700000000);
    sample.generation = "R1:0";
    sample.inputDigest = "venroll1:old";
    store.update([&](SpeakerProfileDatabase& db) {
        db.profiles = {SpeakerProfile("P1", "Person P1", sample.addedAt, std::nullopt, false,
                                      EmbeddingModelID{"mfcc", "1"}, true, {sample})};
    });
}

}  // namespace auren::testsupport
