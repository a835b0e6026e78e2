/*
 * Compresses a picture with TurboJPEG, trading quality first and size second to stay within the
 * storage limits. `jpeg` fits the picture to the largest allowed side, runs the quality ladder,
 * and runs it once more on a half-size copy if no quality was small enough. At most six encodings
 * are made per picture.
 */
#include "AurenAudio/Screen/ScreenFrameEncoding.hpp"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "AurenAudio/Screen/AreaScaling.hpp"
#include "AurenAudio/Screen/ScreenCapturePlan.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"

namespace auren::ScreenFrameEncoding {

namespace {

constexpr const char* notEncoded = "A screen snapshot could not be encoded.";

// Owns the TurboJPEG handle for one `jpeg` call, so that an exception from the ladder releases it
// too.
struct Compressor {
    tjhandle handle = tjInitCompress();
    ~Compressor() {
        if (handle) tjDestroy(handle);
    }
};

std::string encode(tjhandle handle, const ScreenImage& image, int quality) {
    // A null buffer lets TurboJPEG allocate the output itself.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(handle, image.bgra.data(), static_cast<int>(image.width),
                                   static_cast<int>(image.width * 4), static_cast<int>(image.height), TJPF_BGRX,
                                   &buffer, &size, TJSAMP_420, quality, 0);
    // Takes ownership before the failure check, so that the buffer is freed when the error is
    // thrown as well.
    const std::unique_ptr<unsigned char, decltype(&tjFree)> owned(buffer, &tjFree);
    if (failed != 0 || buffer == nullptr) throw AurenError::unavailable(notEncoded);
    return std::string(reinterpret_cast<const char*>(buffer), size);
}

// The first quality that fits, or the last try.
std::string ladder(tjhandle handle, const ScreenImage& image, bool& fits) {
    std::string last;
    for (const int quality : qualities) {
        last = encode(handle, image, quality);
        fits = static_cast<std::int64_t>(last.size()) <= ScreenContextStore::maximumImageBytes;
        if (fits) return last;
    }
    return last;
}

}  // namespace

ScreenImage downscaled(const ScreenImage& image, std::int64_t maximum) {
    // An invalid picture never takes this shortcut, even when its sides are small.
    if (image.isValid() && std::max(image.width, image.height) <= maximum) return image;
    const auto size = ScreenCapturePlan::size(image.width, image.height, maximum);
    auto scaled = AreaScaling::scaled(image, size.width, size.height);
    if (!scaled) throw AurenError::unavailable("A screen snapshot could not be scaled.");
    return std::move(*scaled);
}

std::string jpeg(const ScreenImage& image) {
    // A picture that fits is encoded as it is, without a copy.
    std::optional<ScreenImage> scaled;
    if (!image.isValid() || std::max(image.width, image.height) > ScreenContextStore::maximumImageDimension) {
        scaled = downscaled(image, ScreenContextStore::maximumImageDimension);
    }
    const ScreenImage& fitting = scaled ? *scaled : image;
    const Compressor compressor;
    if (!compressor.handle) throw AurenError::unavailable(notEncoded);
    bool fits = false;
    std::string encoded = ladder(compressor.handle, fitting, fits);
    if (fits) return encoded;
    // Halves the already fitted picture, not the original: 3024 × 1964 was fitted to 2560 × 1663
    // and now becomes 1280 × 832.
    const ScreenImage half = downscaled(fitting, std::max(fitting.width, fitting.height) / 2);
    // Whether this last try fits is not reported, so the caller has to check the size, as the
    // receiver's `store` does.
    return ladder(compressor.handle, half, fits);
}

}  // namespace auren::ScreenFrameEncoding
