/*
 * Builds the state that a recording's parts share and wires the members to each other. The
 * constructor fills the gaps in the dependencies, derives the track names from the audio source
 * for the machine, and then makes the chunk writer, the pump on top of it and the live text from
 * the stored archive. The status keeper is given callbacks into this object, so a warning is
 * judged by the machine and capture as they are when it is raised.
 */
#include "AurenMeeting/Live/Recording/RecorderShared.hpp"

#include <utility>

#include "AurenCore/Session/TrackName.hpp"
#include "AurenMeeting/Live/Recorder/ManualSessionClock.hpp"
#include "AurenMeeting/Live/Recorder/RecorderWarningPolicy.hpp"

namespace auren {

namespace {

std::vector<std::string> tracksOf(AudioSource source) {
    switch (source) {
        case AudioSource::microphone: return {TrackName::microphone};
        case AudioSource::system: return {TrackName::system};
        case AudioSource::microphoneAndSystem: return {TrackName::microphone, TrackName::system};
    }
    return {};
}

// The dependencies with the services' timer and wall clock where they name
// none.
RecordingDependencies completed(RecordingDependencies dependencies) {
    if (!dependencies.timer) dependencies.timer = dependencies.services.workers.get().timer();
    // The lambda keeps its own copy of the env handle, because `dependencies` itself is moved out
    // on return.
    if (!dependencies.now) dependencies.now = [env = dependencies.services.env] { return env.get().wallNow(); };
    return dependencies;
}

}  // namespace

// Several parameters share a member's name and are moved from, so later initializers read the
// members through `this->`. Members are initialized in declaration order, which has options and
// dependencies ready before tracks, machine and clock. The keeper's callbacks capture `this` and
// must not run during construction: archiveOpen is initialized after the keeper.
RecorderShared::RecorderShared(std::shared_ptr<Executor> executor, std::shared_ptr<SessionArchive> archive,
                               RecordingOptions options, RecordingDependencies dependencies, EpochPlan plan,
                               const char* assertionName)
    : executor(std::move(executor)),
      options(std::move(options)),
      dependencies(completed(std::move(dependencies))),
      archive(std::move(archive)),
      monitor(std::make_shared<EpochMonitor>()),
      tracks(tracksOf(this->options.source)),
      machine(tracks, this->dependencies.tuning.watchdog),
      clock(this->dependencies.makeStartingClock ? this->dependencies.makeStartingClock()
                                                 : std::make_shared<ManualSessionClock>(0)),
      plan(std::move(plan)),
      power(RecorderPower::Services{this->dependencies.makePowerAssertion, this->dependencies.makeDisplayAssertion,
                                    this->dependencies.power, assertionName, this->archive->id()}),
      statusKeeper(RecorderStatusKeeper::Services{
          this->archive, this->dependencies.timer, &power, this->dependencies.reporter, this->dependencies.now,
          [this](RecorderWarning given) {
              const auto& watchdog = machine.watchdog();
              return RecorderWarningPolicy::shownForm(std::move(given), systemAudioUnavailable(),
                                                      watchdog.stalledTracks(), watchdog.stallSeconds());
          },
          [this] { return archiveOpen; }}) {
    writer = std::make_shared<AudioChunkWriter>(this->archive, 30.0, false, AudioChunkWriter::defaultFlushSeconds,
                                                false, this->dependencies.services.env);
    // Wraps the writer made just above, so the writer has to exist first.
    pump = std::make_shared<ChunkWriterPump>(ChunkWriterPump::Writer::of(writer),
                                             this->dependencies.tuning.pumpCapacitySeconds);
    liveText = LiveTextPublisher::make(this->archive->directory(), this->dependencies.services.workers,
                                       this->dependencies.services.env);
}

bool RecorderShared::systemAudioUnavailable() const {
    // While no capture is set, the track does not count as unavailable.
    return capture && capture->unavailableTracks().contains(TrackName::system);
}

}  // namespace auren
