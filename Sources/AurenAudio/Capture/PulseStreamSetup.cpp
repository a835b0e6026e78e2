/*
 * Builds the sample format, properties and buffer request for record streams; connecting and
 * closing the stream is left to the caller.
 */
#include "AurenAudio/Capture/PulseStreamSetup.hpp"

#include <pulse/proplist.h>

namespace auren::PulseStreamSetup {

pa_stream* newRecordStream(pa_context* context, const std::string& name, std::uint32_t sampleRate, int channels) {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, sampleRate, static_cast<std::uint8_t>(channels)};
    pa_channel_map map;
    pa_channel_map_init_auto(&map, format.channels, PA_CHANNEL_MAP_DEFAULT);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, name.c_str());
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "production");
    pa_stream* stream = pa_stream_new_with_proplist(context, name.c_str(), &format, &map, properties);
    // The stream keeps its own copy of the properties, so ours is freed whether or not the stream
    // was made.
    pa_proplist_free(properties);
    return stream;
}

pa_buffer_attr recordBuffer(pa_stream* stream, std::uint32_t frames) {
    pa_buffer_attr attributes{};
    // The largest value leaves the maximum buffer length to the server.
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // The size is in bytes: 4800 frames of stereo floats, 8 bytes each, give 38400.
    attributes.fragsize = frames * static_cast<std::uint32_t>(pa_frame_size(pa_stream_get_sample_spec(stream)));
    return attributes;
}

}  // namespace auren::PulseStreamSetup
