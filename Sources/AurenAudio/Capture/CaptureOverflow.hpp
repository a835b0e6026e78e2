#pragma once

namespace auren {

// What a capture does when its frame queue is full: end the frames with an
// error, or lose the newest frame and count it.
enum class CaptureOverflow { fail, dropAndCount };

}  // namespace auren
