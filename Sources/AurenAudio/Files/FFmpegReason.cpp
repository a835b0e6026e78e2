/*
 * Turns FFmpeg error codes into text; av_strerror writes a generic message for unknown ones.
 */
#include "AurenAudio/Files/FFmpegReason.hpp"

extern "C" {
#include <libavutil/error.h>
}

namespace auren {

std::string ffmpegReason(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

}  // namespace auren
