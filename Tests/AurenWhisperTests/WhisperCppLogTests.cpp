/*
 * Sends a fixed series of log pieces through one filter and compares everything the capture holds
 * at the end. Info and debug text is dropped together with the continuations that follow it, while
 * warnings and errors come out as one prefixed message per line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenWhisper/WhisperCppLog.hpp"

namespace auren {
namespace WhisperCppLogTests {

using Level = WhisperCppLog::Level;

TEST(WhisperCppLog, OnlyWarningsAndErrorsAreKeptEachAsOneWholeLine) {
    LogCapture capture;
    WhisperCppLog filter;
    filter.receive(Level::info, "whisper_init_with_params_no_state: use gpu    = 0\n");
    filter.receive(Level::debug, "wsp_ggml_backend: buffer\n");
    filter.receive(Level::info, "whisper_model_load: loading");
    filter.receive(Level::continuation, " done\n");
    // No newline has come yet, so the text waits for its continuation and both pieces become one
    // entry.
    filter.receive(Level::warn, "whisper_full_with_state: too many ");
    filter.receive(Level::continuation, "tokens\n");
    // Two newlines in one call give two entries. The continuation after them still counts as an
    // error, so "." becomes an entry of its own.
    filter.receive(Level::error, "whisper_model_load: bad magic\nsecond line\n");
    filter.receive(Level::continuation, ".\n");
    EXPECT_EQ(capture.messages("whisper"),
              (std::vector<std::string>{"whisper.cpp: whisper_full_with_state: too many tokens",
                                        "whisper.cpp: whisper_model_load: bad magic", "whisper.cpp: second line",
                                        "whisper.cpp: ."}));
}

}  // namespace WhisperCppLogTests
}  // namespace auren
