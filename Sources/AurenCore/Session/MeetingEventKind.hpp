#pragma once

#include <string>

namespace auren {

// The kinds of the entries of a session's event journal (events.jsonl). A
// journal line holds its kind as a plain string, so kinds written by another
// version are kept as read.
namespace MeetingEventKind {

inline const std::string chunkOpened{"chunkOpened"};
inline const std::string captureStarted{"captureStarted"};
inline const std::string transcriptFinalized{"transcriptFinalized"};
inline const std::string audioDiscontinuity{"audioDiscontinuity"};
inline const std::string timestampOverlap{"timestampOverlap"};
inline const std::string startFailed{"startFailed"};
inline const std::string captureFailed{"captureFailed"};
inline const std::string captureWaiting{"captureWaiting"};
inline const std::string captureStopped{"captureStopped"};
inline const std::string archiveRecovered{"archiveRecovered"};
// Recovery rewrote the header of a chunk its writer never finished.
inline const std::string chunkRepaired{"chunkRepaired"};
inline const std::string paused{"paused"};
inline const std::string resumed{"resumed"};
inline const std::string marker{"marker"};
inline const std::string renamed{"renamed"};
inline const std::string systemWillSleep{"systemWillSleep"};
inline const std::string didWake{"didWake"};
inline const std::string deviceChanged{"deviceChanged"};
inline const std::string captureRestarted{"captureRestarted"};
inline const std::string diskLow{"diskLow"};
inline const std::string trackStalled{"trackStalled"};
inline const std::string trackResumed{"trackResumed"};
inline const std::string transcriptionBehind{"transcriptionBehind"};
inline const std::string controlHandled{"controlHandled"};
inline const std::string controlRejected{"controlRejected"};
inline const std::string transcriptRebuilt{"transcriptRebuilt"};
inline const std::string transcriptRebuilding{"transcriptRebuilding"};
inline const std::string languagePass{"languagePass"};
inline const std::string languagesDetected{"languagesDetected"};
inline const std::string wordsFixed{"wordsFixed"};
inline const std::string liveHintsApplied{"liveHintsApplied"};
inline const std::string transcriptEdited{"transcriptEdited"};
inline const std::string deepTranscribed{"deepTranscribed"};

}  // namespace MeetingEventKind

}  // namespace auren
