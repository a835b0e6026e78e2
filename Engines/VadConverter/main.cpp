// silero_vad_convert <silero_vad_v5.onnx> <output.bin>
// Writes the 16 kHz network of a Silero v5 voice activity model in
// whisper.cpp's format, for whisper_vad_init_from_file_with_params.
#include <exception>
#include <iostream>

#include "SileroWeights.hpp"
#include "WhisperVadFile.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: silero_vad_convert <silero_vad_v5.onnx> <output.bin>\n";
        return 2;
    }
    try {
        auren::engines::WhisperVadFile::write(argv[2], auren::engines::SileroWeights::read(argv[1]));
    } catch (const std::exception& error) {
        std::cerr << "silero_vad_convert: " << argv[1] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
