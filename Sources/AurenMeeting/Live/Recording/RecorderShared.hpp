#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenAudio/Recording/ChunkWriterPump.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/LockedValue.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenMeeting/Live/LiveTracks/LiveTrack.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveTextPublisher.hpp"
#include "AurenMeeting/Live/Recorder/EpochMonitor.hpp"
#include "AurenMeeting/Live/Recorder/EpochPlan.hpp"
#include "AurenMeeting/Live/Recorder/RecorderMachine.hpp"
#include "AurenMeeting/Live/Recording/RecorderPower.hpp"
#include "AurenMeeting/Live/Recording/RecorderStatusKeeper.hpp"
#include "AurenMeeting/Live/Recording/RecorderWake.hpp"
#include "AurenMeeting/Live/Recording/RecordingDependencies.hpp"
#include "AurenMeeting/Live/Recording/RecordingOptions.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

// What a recorder hands each of its parts (the capture epochs, the run
// loop, the stop path) besides its public face: the recording's state, from
// its options and services to the capture of the current epoch, the live
// tracks, the chunk writer and the machine. The recorder owns it and
// outlives every part it hands it to; everything here is read and written
// on the recorder's executor (the writer's failure flag and the wake-up
// also from the threads that set them).
struct RecorderShared {
    // The dependencies completed with the services' timer and wall clock
    // where they name none; the status keeper opened by the recorder.
    RecorderShared(std::shared_ptr<Executor> executor, std::shared_ptr<SessionArchive> archive,
                   RecordingOptions options, RecordingDependencies dependencies, EpochPlan plan,
                   const char* assertionName);
    RecorderShared(const RecorderShared&) = delete;
    RecorderShared& operator=(const RecorderShared&) = delete;

    // Keeps the first error of capture or chunk writing.
    void setRecordingError(std::exception_ptr error) {
        if (!recordingError) recordingError = std::move(error);
    }
    // Whether the current capture reports the "system" track unavailable.
    bool systemAudioUnavailable() const;

    const std::shared_ptr<Executor> executor;
    const RecordingOptions options;
    const RecordingDependencies dependencies;
    const std::shared_ptr<SessionArchive> archive;
    std::shared_ptr<AudioChunkWriter> writer;
    std::shared_ptr<ChunkWriterPump> pump;
    std::shared_ptr<EpochMonitor> monitor;
    std::vector<std::string> tracks;
    std::map<std::string, std::shared_ptr<LiveTrack>> live;
    std::shared_ptr<LiveTextPublisher> liveText;
    RecorderMachine machine;
    std::shared_ptr<SessionClock> clock;
    std::shared_ptr<MeetingCapture> capture;
    EpochPlan plan;
    RecorderPower power;
    RecorderStatusKeeper statusKeeper;
    bool captureStopped = false;
    std::int64_t lastCaptureDrops = 0;
    std::optional<TaskHandle<void>> consumer;
    // The run of the dependencies' followSavedAudio, while one may be going.
    std::optional<TaskHandle<void>> follower;
    std::shared_ptr<LockedValue<bool>> writerFailed = std::make_shared<LockedValue<bool>>(false);
    // Wakes the run loop: capture inputs, control requests, a stop, power
    // events, a writer failure.
    const std::shared_ptr<RecorderWake> wake = std::make_shared<RecorderWake>();
    bool cancelled = false;
    std::exception_ptr recordingError;
    bool archiveOpen = true;
};

}  // namespace auren
