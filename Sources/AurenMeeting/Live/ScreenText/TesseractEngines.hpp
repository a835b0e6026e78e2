#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace auren {

// Text recognition with tesseract (LSTM, no dictionary correction). Loaded
// engines are kept per language string and reused, one caller at a time
// each, since loading the language data costs far more than recognising one
// picture. Recognition runs on the calling thread alone (tesseract starts no
// OpenMP team there).
namespace TesseractEngines {

// One recognised text line: its text as tesseract gives it, its box in
// pixels (origin top left) and its confidence from 0 to 100.
struct Line {
    std::string text;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    float confidence = 0;
};

// The first `maximumLines` text lines of a grey picture (`width` bytes a
// row, rows from the top), in reading order. "Screen text recognition has no
// language data for <languages>." when the engine cannot be loaded; "Screen
// text recognition failed." when recognition fails.
std::vector<Line> recognize(const std::vector<std::uint8_t>& grey, int width, int height,
                            const std::string& languages, std::size_t maximumLines);

}  // namespace TesseractEngines

}  // namespace auren
