#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"
#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"

namespace auren {

class Executor;
class ReadingPlayer;
class TaskTimer;

// What the app's Reading section works with, made the app's way.
namespace ReadingSectionParts {

// The one player of readings: a finished file played by Qt Multimedia
// from its verified descriptor, a reading being made part by part through
// the sound server.
std::shared_ptr<ReadingPlayer> player(const std::shared_ptr<Executor>& main, std::shared_ptr<TaskTimer> timer);
// The system voices (espeak-ng's and flite's), listed at each call.
std::function<std::vector<VoiceDescriptor>()> systemVoices(const SystemEnv& env);
// The natural-voice packs installed under the models root of `environment`.
std::function<std::set<NaturalVoicePack>()> installedPacks(const Environment& environment, const SystemEnv& env);

}  // namespace ReadingSectionParts

}  // namespace auren
