#pragma once

#include <string>

namespace auren {

// FFmpeg's text for one of its error codes ("Invalid data found when
// processing input"), the reason in the audio file messages.
std::string ffmpegReason(int error);

}  // namespace auren
