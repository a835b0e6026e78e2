#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include "AurenAudio/Dictation/DictationAudioWriter.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenStorage/UserStores/DictationHistoryStore.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "TestApplication.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AUREN_HISTORY_LSAN 1
#include <sanitizer/lsan_interface.h>
#endif
#endif

namespace auren::apptests {

// While it lives, what this thread allocates is not reported as leaked: Qt
// 6.4's FFmpeg media plugin leaks a codec option dictionary (52 bytes) every
// time its player opens a file, in a stack LeakSanitizer's fast unwinding
// cuts at libavutil. Held around the calls that open a sound, nothing else.
struct MediaOpenLeaks {
#ifdef AUREN_HISTORY_LSAN
    MediaOpenLeaks() { __lsan_disable(); }
    ~MediaOpenLeaks() { __lsan_enable(); }
#else
    MediaOpenLeaks() {}  // without LeakSanitizer, nothing to hold
#endif
    MediaOpenLeaks(const MediaOpenLeaks&) = delete;
    MediaOpenLeaks& operator=(const MediaOpenLeaks&) = delete;
};

// One sound server for the whole program (Qt's audio keeps the server it
// first reached), played through Qt Multimedia's FFmpeg backend.
inline testsupport::PrivatePulseServer& historySoundServer() {
    static testsupport::PrivatePulseServer* server = [] {
        ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
        return &testsupport::PrivatePulseServer::forTheProgram();
    }();
    return *server;
}

// A real history folder: dictations kept by the history store, their audio
// recorded by the dictation audio writer.
class KeptHistory {
public:
    KeptHistory() : store_(temp_.path() / "History", testsupport::testEnv()) {
        store_.prepareAudioFolder();
    }

    const DictationHistoryStore& store() const { return store_; }

    // Keeps `record` with `seconds` of a quiet tone as its audio; the record
    // as stored (its audio linked).
    DictationRecord keep(DictationRecord record, double seconds) {
        DictationAudioWriter writer(store_, record.id, testsupport::testEnv());
        const int rate = 16000;
        const std::size_t total = static_cast<std::size_t>(std::llround(seconds * rate));
        for (std::size_t start = 0; start < total; start += rate) {
            std::vector<float> samples(std::min<std::size_t>(rate, total - start));
            for (std::size_t i = 0; i < samples.size(); ++i) {
                samples[i] = 0.2f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 *
                                                                 static_cast<double>(start + i) / rate));
            }
            writer.append(PCMFrame(std::move(samples), rate, 1, static_cast<double>(start) / rate));
        }
        const std::optional<DictationHistoryStore::FinishedAudio> finished = writer.finish();
        EXPECT_TRUE(finished.has_value()) << "the writer kept no audio";
        return store_.append(record, finished);
    }

    // Keeps `record` without audio.
    DictationRecord keepText(const DictationRecord& record) { return store_.append(record, std::nullopt); }

    // The audio file of `record` when it is there to read.
    std::optional<std::filesystem::path> audioURL(const DictationRecord& record) const {
        if (!record.audio) return std::nullopt;
        const std::filesystem::path url = store_.audioDirectory() / record.audio->file;
        if (!std::filesystem::exists(url)) return std::nullopt;
        return url;
    }

    std::vector<DictationRecord> records() const { return store_.load().records; }

private:
    testsupport::TemporaryFolder temp_;
    DictationHistoryStore store_;
};

// Runs the event loop until `condition` holds; false after a minute.
template <class Condition>
bool eventsUntil(Condition condition) {
    return QTest::qWaitFor(condition, 60000);
}

}  // namespace auren::apptests
