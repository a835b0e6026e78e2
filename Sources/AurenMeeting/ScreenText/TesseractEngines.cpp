/*
 * Reads text lines from a grey image with Tesseract, using engines kept in a process-wide pool
 * keyed by language string. recognize takes an engine out of the pool or sets up a new one, works
 * on it without holding the lock, copies the lines out and puts the engine back for the next call.
 */
#include "AurenMeeting/ScreenText/TesseractEngines.hpp"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <map>
#include <memory>
#include <mutex>

#include "AurenCore/Base/AurenError.hpp"

namespace auren::TesseractEngines {

namespace {

using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

// Idle engines by language string.
struct Pool {
    std::mutex mutex;
    std::map<std::string, std::vector<Engine>> idle;
};

Pool& pool() {
    static Pool shared;
    return shared;
}

Engine take(const std::string& languages) {
    {
        // The lock covers only the pool lookup. It is released before a new engine loads its
        // language data, so a slow load does not hold up other threads.
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        auto& engines = p.idle[languages];
        if (!engines.empty()) {
            Engine engine = std::move(engines.back());
            engines.pop_back();
            return engine;
        }
    }
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    // Quiet, and without dictionary correction of the recognised words.
    const std::vector<std::string> names{"debug_file", "load_system_dawg", "load_freq_dawg"};
    const std::vector<std::string> values{"/dev/null", "0", "0"};
    // Tesseract reads the dictionary switches while it loads a language, so they must go in with
    // Init; set afterwards they would have no effect. The final false lets debug_file through,
    // which is a debug parameter.
    if (engine->Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
        throw AurenError::unavailable("Screen text recognition has no language data for " + languages + ".");
    }
    engine->SetVariable("user_defined_dpi", "96");
    return engine;
}

void giveBack(const std::string& languages, Engine engine) {
    engine->Clear();
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    p.idle[languages].push_back(std::move(engine));
}

}  // namespace

std::vector<Line> recognize(const std::vector<std::uint8_t>& grey, int width, int height,
                            const std::string& languages, std::size_t maximumLines) {
    Engine engine = take(languages);
    // One byte per pixel and rows of exactly width bytes: a 640 by 480 image needs 307,200 bytes
    // in grey.
    engine->SetImage(grey.data(), width, height, 1, width);
    // On a throw the engine is destroyed with its owner and does not return to the pool.
    if (engine->Recognize(nullptr) != 0) throw AurenError::io("Screen text recognition failed.");
    std::vector<Line> lines;
    const std::unique_ptr<tesseract::ResultIterator> iterator(engine->GetIterator());
    if (iterator) {
        do {
            if (lines.size() >= maximumLines) break;
            // In a do-while loop, continue still evaluates the condition, so Next moves past the
            // empty line.
            if (iterator->Empty(tesseract::RIL_TEXTLINE)) continue;
            const std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
            Line line;
            line.text = text ? text.get() : "";
            iterator->BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right, &line.bottom);
            line.confidence = iterator->Confidence(tesseract::RIL_TEXTLINE);
            lines.push_back(std::move(line));
        } while (iterator->Next(tesseract::RIL_TEXTLINE));
    }
    giveBack(languages, std::move(engine));
    return lines;
}

}  // namespace auren::TesseractEngines
