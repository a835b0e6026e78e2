// Text recognition of one 1920x1080 keyframe (JPEG decoding, the installed
// languages for "en" and "fr", tesseract, lines with their boxes), beside
// tesseract called directly on the same grey picture with an engine loaded
// once. Both reuse a loaded engine: loading eng+fra is paid once per process.

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "AurenAudio/Screen/AreaScaling.hpp"
#include "AurenMeeting/ScreenText/KeyframeImage.hpp"
#include "AurenMeeting/ScreenText/MeetingScreenOCR.hpp"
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

void MeetingScreenOCRKeyframe(benchmark::State& state) {
    const std::string& jpeg = slide();
    MeetingScreenOCR::recognize(*KeyframeImage::decode(jpeg), {"en", "fr"});  // loads the engine
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto image = KeyframeImage::decode(jpeg);
        lines = MeetingScreenOCR::recognize(*image, {"en", "fr"}).size();
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(MeetingScreenOCRKeyframe)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The bound: tesseract called directly on the decoded grey picture.
void MeetingScreenOCRBoundTesseractDirect(benchmark::State& state) {
    const auto image = *KeyframeImage::decode(slide());
    const auto grey = *AreaScaling::grey(image, image.width, image.height);
    tesseract::TessBaseAPI api;
    const std::vector<std::string> names{"debug_file", "load_system_dawg", "load_freq_dawg"};
    const std::vector<std::string> values{"/dev/null", "0", "0"};
    api.Init(nullptr, "eng+fra", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false);
    api.SetVariable("user_defined_dpi", "96");
    std::size_t lines = 0;
    for (auto _ : state) {
        api.SetImage(grey.data(), static_cast<int>(image.width), static_cast<int>(image.height), 1,
                     static_cast<int>(image.width));
        api.Recognize(nullptr);
        lines = 0;
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (it) {
            do {
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                lines += text ? 1 : 0;
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        api.Clear();
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(MeetingScreenOCRBoundTesseractDirect)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace auren
