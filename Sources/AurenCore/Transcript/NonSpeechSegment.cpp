#include "AurenCore/Transcript/NonSpeechSegment.hpp"

#include <array>
#include <cctype>
#include <cstddef>

namespace auren::NonSpeechSegment {

namespace {

// Marks that enclose a caption, each with its closing mark. A caption left
// open runs to the end of the text.
constexpr std::array<std::pair<char, char>, 5> nonSpeechEnclosing{
    {{'(', ')'}, {'[', ']'}, {'{', '}'}, {'*', '*'}, {'<', '>'}}};

constexpr std::string_view nonSpeechTextless = "[_extra_token_";

// Music notes and signs (♩ ♪ ♫ ♬ ♭ ♮ ♯, U+2669 to U+266F) and the musical
// notes pictographs (🎵 U+1F3B5, 🎶 U+1F3B6), as UTF-8.
std::size_t nonSpeechMusicLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0U; };
    if (byte(at) == 0xE2 && byte(at + 1) == 0x99 && byte(at + 2) >= 0xA9 && byte(at + 2) <= 0xAF) return 3;
    if (byte(at) == 0xF0 && byte(at + 1) == 0x9F && byte(at + 2) == 0x8E && (byte(at + 3) == 0xB5 || byte(at + 3) == 0xB6))
        return 4;
    return 0;
}

}  // namespace

bool holdsNoSpeech(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        bool enclosed = false;
        for (const auto& [open, close] : nonSpeechEnclosing) {
            if (c != open) continue;
            if (open == '<' && text.compare(at, 2, "<|") != 0) break;
            // whisper.cpp's name for a token its vocabulary holds no text for
            // stands for something decoded, not for a sound.
            if (text.compare(at, nonSpeechTextless.size(), nonSpeechTextless) == 0) break;
            const std::size_t end = text.find(close, at + 1);
            at = end == std::string_view::npos ? text.size() : end + 1;
            enclosed = true;
            break;
        }
        if (enclosed) continue;
        if (const std::size_t music = nonSpeechMusicLength(text, at); music > 0) {
            at += music;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        // A letter or digit, in any script, is speech.
        if (byte >= 0x80 || std::isalnum(byte) != 0) return false;
        ++at;
    }
    return true;
}

}  // namespace auren::NonSpeechSegment
