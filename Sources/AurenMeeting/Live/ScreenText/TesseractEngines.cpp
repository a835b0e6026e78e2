#include "AurenMeeting/Live/ScreenText/TesseractEngines.hpp"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <map>
#include <memory>
#include <optional>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/MutexLock.hpp"

namespace auren::TesseractEngines {

namespace {

using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

// Tesseract runs parts of its line recognition in OpenMP teams of up to four
// threads that spin while they wait for each other. Beside the recorder's own
// threads, or on a machine with two cores, the teams wait far longer than
// they work (one keyframe took 17 times as long as on one thread). While it
// lives, an instance lets the OpenMP runtime that tesseract brought (when it
// has one) start no team on the calling thread, so recognition runs on that
// thread alone; the thread's own setting comes back afterwards. Other threads
// are not affected.
class TesseractOneThreadScope {
public:
    TesseractOneThreadScope() {
        const Runtime& runtime = openMP();
        if (!runtime.maximumActiveLevels || !runtime.setMaximumActiveLevels) return;
        previous_ = runtime.maximumActiveLevels();
        runtime.setMaximumActiveLevels(0);
    }
    ~TesseractOneThreadScope() {
        if (previous_) openMP().setMaximumActiveLevels(*previous_);
    }
    TesseractOneThreadScope(const TesseractOneThreadScope&) = delete;
    TesseractOneThreadScope& operator=(const TesseractOneThreadScope&) = delete;

private:
    struct Runtime {
        int (*maximumActiveLevels)() = nullptr;
        void (*setMaximumActiveLevels)(int) = nullptr;
    };

    // Looked up once among the libraries already loaded: tesseract links its
    // OpenMP runtime itself, and a tesseract built without one needs nothing.
    static const Runtime& openMP() {
        static const Runtime runtime = [] {
            Runtime found;
            found.maximumActiveLevels =
                reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "omp_get_max_active_levels"));
            found.setMaximumActiveLevels =
                reinterpret_cast<void (*)(int)>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
            return found;
        }();
        return runtime;
    }

    std::optional<int> previous_;
};

// Idle engines by language string.
struct Pool {
    Mutex mutex;
    std::map<std::string, std::vector<Engine>> idle AUREN_GUARDED_BY(mutex);
};

Pool& pool() {
    static Pool shared;
    return shared;
}

Engine take(const std::string& languages) {
    {
        Pool& p = pool();
        MutexLock lock(p.mutex);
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
    if (engine->Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
        throw AurenError::unavailable("Screen text recognition has no language data for " + languages + ".");
    }
    engine->SetVariable("user_defined_dpi", "96");
    return engine;
}

void giveBack(const std::string& languages, Engine engine) {
    engine->Clear();
    Pool& p = pool();
    MutexLock lock(p.mutex);
    p.idle[languages].push_back(std::move(engine));
}

}  // namespace

std::vector<Line> recognize(const std::vector<std::uint8_t>& grey, int width, int height,
                            const std::string& languages, std::size_t maximumLines) {
    const TesseractOneThreadScope oneThread;
    Engine engine = take(languages);
    engine->SetImage(grey.data(), width, height, 1, width);
    if (engine->Recognize(nullptr) != 0) throw AurenError::io("Screen text recognition failed.");
    std::vector<Line> lines;
    const std::unique_ptr<tesseract::ResultIterator> iterator(engine->GetIterator());
    if (iterator) {
        do {
            if (lines.size() >= maximumLines) break;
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
