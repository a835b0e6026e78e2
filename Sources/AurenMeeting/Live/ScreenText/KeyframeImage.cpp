/*
 * Turns stored JPEG bytes into a tightly packed BGRA picture with TurboJPEG. The header is parsed
 * first and bounds the size, so the pixel buffer is allocated only for accepted dimensions; the
 * same decompressor handle then fills it.
 */
#include "AurenMeeting/Live/ScreenText/KeyframeImage.hpp"

#include <turbojpeg.h>

#include <memory>

#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"

namespace auren::KeyframeImage {

std::optional<ScreenImage> decode(std::string_view jpeg) {
    if (jpeg.empty()) return std::nullopt;
    const std::unique_ptr<void, int (*)(tjhandle)> decoder(tjInitDecompress(), tjDestroy);
    if (!decoder) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    const auto size = static_cast<unsigned long>(jpeg.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(decoder.get(), bytes, size, &width, &height, &subsampling, &colorspace) != 0) {
        return std::nullopt;
    }
    constexpr auto maximum = ScreenContextStore::maximumImageDimension;
    if (width < 1 || height < 1 || width > maximum || height > maximum) return std::nullopt;
    // Widening the width before the multiplication keeps the byte count out of int arithmetic. A
    // 1920 by 1080 picture takes 8,294,400 bytes, and the row pitch of width * 4 passed below
    // matches this layout without padding.
    ScreenImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    if (tjDecompress2(decoder.get(), bytes, size, image.bgra.data(), width, width * 4, height, TJPF_BGRA,
                      TJFLAG_ACCURATEDCT) != 0) {
        // A warning (such as premature end of data) still yields a picture;
        // an error does not.
        if (tjGetErrorCode(decoder.get()) != TJERR_WARNING) return std::nullopt;
    }
    return image;
}

}  // namespace auren::KeyframeImage
