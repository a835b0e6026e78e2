// Text recognition of one 1920x1080 keyframe (JPEG decoding, the installed
// languages for "en" and "fr", tesseract, lines with their boxes), beside
// tesseract called directly on the same grey picture with an engine loaded
// once. Both reuse a loaded engine: loading eng+fra is paid once per process.
//
// Ours recognises on the calling thread alone. The bound is measured twice:
// with tesseract's own OpenMP teams (as a program that links it gets them),
// and on one thread (as OMP_THREAD_LIMIT=1 would run it). Every benchmark
// fails when its text differs from what tesseract gives directly.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Screen/AreaScaling.hpp"
#include "AurenMeeting/Live/ScreenText/KeyframeImage.hpp"
#include "AurenMeeting/Live/ScreenText/MeetingScreenOCR.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace {

// A 1920x1080 slide: a title and six lines of text, made with ImageMagick.
const std::string& slide() {
    static const std::string jpeg = [] {
        testsupport::TemporaryFolder folder;
        const auto path = folder / "slide.jpg";
        std::vector<std::string> arguments{"-size", "1920x1080", "xc:white", "-font", "DejaVu-Sans", "-fill", "black",
                                           "-pointsize", "64", "-annotate", "+120+160", "Quarterly planning review"};
        const char* lines[] = {"Budget for the next quarter and travel costs", "Schedule: design done, testing started",
                               "Report draft by Sarah, figures checked by John", "New computers cost more than planned",
                               "Next meeting on Tuesday at ten in the morning", "Questions and other topics"};
        for (int i = 0; i < 6; ++i) {
            arguments.insert(arguments.end(), {"-pointsize", "40", "-annotate",
                                               "+160+" + std::to_string(320 + i * 110), lines[i]});
        }
        arguments.push_back(path.string());
        if (testsupport::ChildProcess::run("/usr/bin/convert", arguments) != 0) throw std::runtime_error("convert failed");
        return testsupport::readFile(path);
    }();
    return jpeg;
}

// The bound: tesseract called directly on the decoded grey picture; the
// text of its lines, in order.
class DirectTesseract {
public:
    DirectTesseract() : image_(*KeyframeImage::decode(slide())), grey_(*AreaScaling::grey(image_, image_.width, image_.height)) {
        const std::vector<std::string> names{"debug_file", "load_system_dawg", "load_freq_dawg"};
        const std::vector<std::string> values{"/dev/null", "0", "0"};
        api_.Init(nullptr, "eng+fra", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false);
        api_.SetVariable("user_defined_dpi", "96");
    }

    std::vector<std::string> lines() {
        api_.SetImage(grey_.data(), static_cast<int>(image_.width), static_cast<int>(image_.height), 1,
                      static_cast<int>(image_.width));
        api_.Recognize(nullptr);
        std::vector<std::string> found;
        std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
        if (it) {
            do {
                if (it->Empty(tesseract::RIL_TEXTLINE)) continue;
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                std::string line = text ? text.get() : "";
                while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
                if (!line.empty()) found.push_back(line);
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        api_.Clear();
        return found;
    }

private:
    ScreenImage image_;
    std::vector<std::uint8_t> grey_;
    tesseract::TessBaseAPI api_;
};

// Lets OpenMP start no team on this thread while it lives (tesseract links
// the runtime, so it is looked up among the loaded libraries).
class BenchOneThread {
public:
    BenchOneThread() {
        if (get_ && set_) {
            previous_ = get_();
            set_(0);
        }
    }
    ~BenchOneThread() {
        if (get_ && set_) set_(previous_);
    }

private:
    int (*get_)() = reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "omp_get_max_active_levels"));
    void (*set_)(int) = reinterpret_cast<void (*)(int)>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    int previous_ = 0;
};

// The lines tesseract gives directly, read once (on one thread).
const std::vector<std::string>& directLines() {
    static const std::vector<std::string> lines = [] {
        const BenchOneThread oneThread;
        DirectTesseract direct;
        return direct.lines();
    }();
    return lines;
}

void MeetingScreenOCRKeyframe(benchmark::State& state) {
    const std::string& jpeg = slide();
    MeetingScreenOCR::recognize(*KeyframeImage::decode(jpeg), {"en", "fr"});  // loads the engine
    std::vector<ScreenTextLine> lines;
    for (auto _ : state) {
        const auto image = KeyframeImage::decode(jpeg);
        lines = MeetingScreenOCR::recognize(*image, {"en", "fr"});
    }
    std::vector<std::string> texts;
    for (const auto& line : lines) texts.push_back(line.text);
    if (texts != directLines()) state.SkipWithError("the text differs from what tesseract gives directly");
    state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(MeetingScreenOCRKeyframe)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void MeetingScreenOCRBoundTesseractDirect(benchmark::State& state, bool oneThread) {
    DirectTesseract direct;
    std::optional<BenchOneThread> single;
    if (oneThread) single.emplace();
    std::vector<std::string> lines;
    for (auto _ : state) lines = direct.lines();
    if (lines != directLines()) state.SkipWithError("the text differs from what tesseract gives on one thread");
    state.counters["lines"] = static_cast<double>(lines.size());
}
// Once: on a busy machine, or one with two cores, the teams take minutes.
BENCHMARK_CAPTURE(MeetingScreenOCRBoundTesseractDirect, openMPTeams, false)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(MeetingScreenOCRBoundTesseractDirect, oneThread, true)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace auren
