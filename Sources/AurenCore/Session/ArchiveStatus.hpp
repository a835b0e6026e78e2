#pragma once

#include <string>

namespace auren {

// The statuses a session can be in, as the session manifest's status field
// and a recorder's exit record hold them. Fields that hold a status are plain
// strings: a status written by another version is kept as read.
namespace ArchiveStatus {

inline const std::string recording{"recording"};    // capturing; never a final status
inline const std::string processing{"processing"};  // capture ended, transcripts and labels being made
inline const std::string complete{"complete"};
inline const std::string audioOnly{"audioOnly"};                            // finished without a transcript
inline const std::string transcriptionIncomplete{"transcriptionIncomplete"};  // part of the audio has no transcript
inline const std::string incomplete{"incomplete"};    // cancelled before it was finished
inline const std::string failed{"failed"};            // could not start, or failed
inline const std::string interrupted{"interrupted"};  // the recorder ended without finishing
inline const std::string recovered{"recovered"};      // an interrupted session's transcript was rebuilt

}  // namespace ArchiveStatus

}  // namespace auren
