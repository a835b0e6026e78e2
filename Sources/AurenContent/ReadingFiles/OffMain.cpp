/*
 * Hashes a file through offMain, with the work's stop token asked before each chunk.
 */
#include "AurenContent/ReadingFiles/OffMain.hpp"

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenCore/Base/CancellationError.hpp"

namespace auren {

Task<std::string> fileSHA256OffMain(std::string path) {
    std::string digest = co_await offMain([path = std::move(path)](std::stop_token token) {
        return ReadingFileIO::fileSHA256(path, [&token] { return token.stop_requested(); });
    });
    // A stop that comes after the last chunk's check would otherwise still return a digest.
    if ((co_await currentToken()).stop_requested()) throw CancellationError();
    co_return digest;
}

}  // namespace auren
