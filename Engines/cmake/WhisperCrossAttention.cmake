# whisper.cpp gives word times by dynamic time warping (DTW) over the
# attention its alignment heads pay to the audio, and it reads that attention
# only from the plain attention path: as published it turns DTW off whenever
# flash attention is on, so a caller that wants both word times and flash
# attention gets no word times. Only the decoder's attention to the audio
# feeds DTW. The engines compile a copy of whisper.cpp that keeps flash
# attention for the encoder and the decoder's own tokens and takes the plain
# path for the decoder's attention to the audio (and the layout of that
# attention's cache) while DTW is on, instead of turning DTW off.
#
# For each window DTW decodes the window's tokens once more, all at once, to
# read that attention; the decoder then also worked out the next-token
# scores of every one of those tokens, though only the last one's are read
# (the vocabulary's 51,865 scores a token: on base, about 3 % of a final
# transcript's CPU time went there). In that pass the copy works out the
# last token's scores alone; what DTW reads, and so every word time, stays
# as it was.
#
# DTW then smooths each alignment head's attention along the audio with a
# median over 7 positions; whisper.cpp gathered each median's 7 values one
# strided read at a time from the permuted attention and sorted them in a
# vector: 27 ms a window on base (82 tokens, 8 heads, 1,236 positions),
# the decode's other threads idle meanwhile. The copy reads each row of
# positions once, pads it, and takes each middle value from a sorting
# network of 7: 3.8 ms, and the same medians (every warped time the same).
#
# engines_whisper_copy(<cpp folder> <output variable>)
#   Sets the output variable to the copy's path. Fails when the source does
#   not hold the code it replaces (another version of whisper.cpp).

include("${CMAKE_CURRENT_LIST_DIR}/SourceCopy.cmake")

function(engines_whisper_copy src out_var)
  set(source "${src}/whisper.cpp")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  file(READ "${source}" text)
  # The cross-attention cache, written by the encoder's last step.
  engines_source_replace(whisper.cpp text
"        if (wctx.params.flash_attn) {
            k = wsp_ggml_view_1d(ctx0, wstate.kv_cross.k, n_state*n_ctx,"
"        if (wctx.params.flash_attn && !wctx.params.dtw_token_timestamps) {
            k = wsp_ggml_view_1d(ctx0, wstate.kv_cross.k, n_state*n_ctx,")
  # The decoder's attention to the audio, read by DTW.
  engines_source_replace(whisper.cpp text
"            if (wctx.params.flash_attn) {
                struct wsp_ggml_tensor * Kcross ="
"            if (wctx.params.flash_attn && !wctx.params.dtw_token_timestamps) {
                struct wsp_ggml_tensor * Kcross =")
  engines_source_replace(whisper.cpp text
"    if (params.flash_attn && params.dtw_token_timestamps) {
        WHISPER_LOG_WARN(\"%s: dtw_token_timestamps is not supported with flash_attn - disabling\\n\", __func__);
        params.dtw_token_timestamps = false;
    }
"
"")
  # The pass that reads the attention for DTW scores its last token alone.
  engines_source_replace(whisper.cpp text
"    //cur = wsp_ggml_view_2d(ctx0, cur, cur->ne[0], 1, cur->nb[1], (cur->ne[1] - 1)*cur->nb[1]);
"
"    //cur = wsp_ggml_view_2d(ctx0, cur, cur->ne[0], 1, cur->nb[1], (cur->ne[1] - 1)*cur->nb[1]);
    if (save_alignment_heads_QKs) {
        cur = wsp_ggml_view_2d(ctx0, cur, cur->ne[0], 1, cur->nb[1], (cur->ne[1] - 1)*cur->nb[1]);
    }
")
  # The scores read back: a token's own row, or the last row where only the
  # last token was scored.
  engines_source_replace(whisper.cpp text
"        wsp_ggml_backend_tensor_get(logits, logits_out.data() + (n_vocab*i), sizeof(float)*(n_vocab*i), sizeof(float)*n_vocab);"
"        const int row = i - (n_tokens - (int) wsp_ggml_nrows(logits));
        if (row < 0) {
            continue;
        }
        wsp_ggml_backend_tensor_get(logits, logits_out.data() + (n_vocab*i), sizeof(float)*(n_vocab*row), sizeof(float)*n_vocab);")
  # The median filter: each row read once, each median of 7 from a sorting
  # network.
  engines_source_replace(whisper.cpp text
"    std::vector<float> filter;
    filter.reserve(filter_width);
    for (int64_t i = 0; i < a->ne[0]; ++i) {
        for (int64_t j = 0; j < a->ne[1]; ++j) {
            for (int64_t k = 0; k < a->ne[2]; ++k) {
                for (int64_t off = -filter_width/2; off <= filter_width/2; ++off) {
                    // \"reflect\" padding
                    int64_t idx = k + off;
                    if (idx < 0) {
                        idx = -idx;
                    } else if (idx >= a->ne[2]) {
                        idx = 2*(a->ne[2] - 1) - idx;
                    }

                    filter.push_back(whisper_get_f32_nd(a, i, j, idx, 0));
                }
                std::sort(filter.begin(), filter.end());
                const float v = filter[filter.size()/2];
                whisper_set_f32_nd(dst, i, j, k, 0, v);
                filter.clear();
            }
        }
    }"
"    const int64_t n = a->ne[2];
    const int64_t half = filter_width/2;
    // A row of positions with its \"reflect\" padding on both sides.
    std::vector<float> row(n + 2*half);
    std::vector<float> filter(filter_width);
    for (int64_t i = 0; i < a->ne[0]; ++i) {
        for (int64_t j = 0; j < a->ne[1]; ++j) {
            for (int64_t k = 0; k < n; ++k) {
                row[half + k] = whisper_get_f32_nd(a, i, j, k, 0);
            }
            for (int64_t p = 1; p <= half; ++p) {
                row[half - p] = row[half + p];
                row[half + n - 1 + p] = row[half + n - 1 - p];
            }
            for (int64_t k = 0; k < n; ++k) {
                float v;
                if (filter_width == 7) {
                    v = median_of_7(row.data() + k);
                } else {
                    std::copy(row.begin() + k, row.begin() + k + filter_width, filter.begin());
                    std::nth_element(filter.begin(), filter.begin() + half, filter.end());
                    v = filter[half];
                }
                whisper_set_f32_nd(dst, i, j, k, 0, v);
            }
        }
    }")
  engines_source_replace(whisper.cpp text
"static void median_filter(struct wsp_ggml_tensor * dst"
"// The middle of 7 values, by a sorting network of 16 exchanges.
static float median_of_7(const float * x) {
    float v[7] = { x[0], x[1], x[2], x[3], x[4], x[5], x[6] };
    static const int pairs[16][2] = {
        {0, 6}, {2, 3}, {4, 5}, {0, 2}, {1, 4}, {3, 6}, {0, 1}, {2, 5},
        {3, 4}, {1, 2}, {4, 6}, {2, 3}, {4, 5}, {1, 2}, {3, 4}, {5, 6},
    };
    for (const auto & p : pairs) {
        const float lo = std::min(v[p[0]], v[p[1]]);
        const float hi = std::max(v[p[0]], v[p[1]]);
        v[p[0]] = lo;
        v[p[1]] = hi;
    }
    return v[3];
}

static void median_filter(struct wsp_ggml_tensor * dst")
  set(copy "${CMAKE_CURRENT_BINARY_DIR}/whisper-cross-attention.cpp")
  engines_source_write("${copy}" "${text}")
  set(${out_var} "${copy}" PARENT_SCOPE)
endfunction()
