#pragma once

namespace auren {

// Where one hold-to-talk dictation stands, in the order a dictation passes them.
enum class DictationPhase { idle, preparing, listening, finalizing, result, failed };

}  // namespace auren
