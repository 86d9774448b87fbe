// fenlo-probe's media libraries, loaded on first use. The families that read
// a card by its layout and sidecars (P2, XDCAM, ...) never call them, and
// loading them with the program was most of its start: libavcodec brings in
// every codec library it can use, over a hundred, all bound at load. Each
// entry point the program calls is defined here and looks up the library's
// own on its first call; the definitions are hidden (this file is compiled
// with hidden visibility), so the libraries never bind to them.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/timecode.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

enum class Library { Util, Codec, Format, Scale };

void* handleOf(Library library) {
  static const char* const kNames[] = {
      "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
      "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR)};
  static std::once_flag loaded[4];
  static void* handles[4] = {};
  const int index = static_cast<int>(library);
  std::call_once(loaded[index], [index] {
    handles[index] = dlopen(kNames[index], RTLD_NOW | RTLD_LOCAL);
    // As when the program could not start for a missing library.
    if (handles[index] == nullptr) {
      std::fprintf(stderr, "fenlo-probe: cannot load %s: %s\n", kNames[index], dlerror());
      std::abort();
    }
  });
  return handles[index];
}

void* entryPoint(Library library, const char* name) {
  void* symbol = dlsym(handleOf(library), name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "fenlo-probe: the media library has no %s\n", name);
    std::abort();
  }
  return symbol;
}

}  // namespace

#define FENLO_FORWARD(library, ret, name, params, args)                                        \
  extern "C" ret name params {                                                                 \
    static const auto real = reinterpret_cast<ret(*) params>(entryPoint(library, #name));      \
    return real args;                                                                          \
  }

FENLO_FORWARD(Library::Util, void, av_channel_layout_default, (AVChannelLayout *ch_layout, int nb_channels), (ch_layout, nb_channels))
FENLO_FORWARD(Library::Util, void, av_channel_layout_uninit, (AVChannelLayout *channel_layout), (channel_layout))
FENLO_FORWARD(Library::Format, enum AVCodecID, av_codec_get_id, (const struct AVCodecTag * const *tags, unsigned int tag), (tags, tag))
FENLO_FORWARD(Library::Util, int, av_compare_ts, (int64_t ts_a, AVRational tb_a, int64_t ts_b, AVRational tb_b), (ts_a, tb_a, ts_b, tb_b))
FENLO_FORWARD(Library::Util, int, av_dict_copy, (AVDictionary **dst, const AVDictionary *src, int flags), (dst, src, flags))
FENLO_FORWARD(Library::Util, int, av_dict_count, (const AVDictionary *m), (m))
FENLO_FORWARD(Library::Util, void, av_dict_free, (AVDictionary **m), (m))
FENLO_FORWARD(Library::Util, AVDictionaryEntry *, av_dict_get, (const AVDictionary *m, const char *key, const AVDictionaryEntry *prev, int flags), (m, key, prev, flags))
FENLO_FORWARD(Library::Util, int, av_dict_set, (AVDictionary **pm, const char *key, const char *value, int flags), (pm, key, value, flags))
FENLO_FORWARD(Library::Format, void, av_dump_format, (AVFormatContext *ic, int index, const char *url, int is_output), (ic, index, url, is_output))
FENLO_FORWARD(Library::Util, AVFrame *, av_frame_alloc, (void), ())
FENLO_FORWARD(Library::Util, void, av_frame_free, (AVFrame **frame), (frame))
FENLO_FORWARD(Library::Util, AVFrameSideData *, av_frame_get_side_data, (const AVFrame *frame, enum AVFrameSideDataType type), (frame, type))
FENLO_FORWARD(Library::Util, void, av_frame_unref, (AVFrame *frame), (frame))
FENLO_FORWARD(Library::Util, void, av_free, (void *ptr), (ptr))
FENLO_FORWARD(Library::Util, void, av_freep, (void *ptr), (ptr))
FENLO_FORWARD(Library::Format, const AVOutputFormat *, av_guess_format, (const char *short_name, const char *filename, const char *mime_type), (short_name, filename, mime_type))
FENLO_FORWARD(Library::Format, AVRational, av_guess_frame_rate, (AVFormatContext *ctx, AVStream *stream, AVFrame *frame), (ctx, stream, frame))
FENLO_FORWARD(Library::Format, int, av_interleaved_write_frame, (AVFormatContext *s, AVPacket *pkt), (s, pkt))
FENLO_FORWARD(Library::Util, void, av_log_default_callback, (void *avcl, int level, const char *fmt, va_list vl), (avcl, level, fmt, vl))
FENLO_FORWARD(Library::Util, int, av_log_format_line2, (void *ptr, int level, const char *fmt, va_list vl, char *line, int line_size, int *print_prefix), (ptr, level, fmt, vl, line, line_size, print_prefix))
FENLO_FORWARD(Library::Util, int, av_log_get_level, (void), ())
FENLO_FORWARD(Library::Util, void, av_log_set_callback, (void (*callback)(void*, int, const char*, va_list)), (callback))
FENLO_FORWARD(Library::Util, void, av_log_set_level, (int level), (level))
FENLO_FORWARD(Library::Util, void *, av_malloc, (size_t size), (size))
FENLO_FORWARD(Library::Codec, int, av_new_packet, (AVPacket *pkt, int size), (pkt, size))
FENLO_FORWARD(Library::Codec, AVPacket *, av_packet_alloc, (void), ())
FENLO_FORWARD(Library::Codec, void, av_packet_free, (AVPacket **pkt), (pkt))
FENLO_FORWARD(Library::Codec, void, av_packet_rescale_ts, (AVPacket *pkt, AVRational tb_src, AVRational tb_dst), (pkt, tb_src, tb_dst))
FENLO_FORWARD(Library::Codec, void, av_packet_unref, (AVPacket *pkt), (pkt))
FENLO_FORWARD(Library::Format, int, av_read_frame, (AVFormatContext *s, AVPacket *pkt), (s, pkt))
FENLO_FORWARD(Library::Util, int, av_reduce, (int *dst_num, int *dst_den, int64_t num, int64_t den, int64_t max), (dst_num, dst_den, num, den, max))
FENLO_FORWARD(Library::Util, int64_t, av_rescale, (int64_t a, int64_t b, int64_t c), (a, b, c))
FENLO_FORWARD(Library::Util, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))
FENLO_FORWARD(Library::Util, int64_t, av_rescale_q_rnd, (int64_t a, AVRational bq, AVRational cq, enum AVRounding rnd), (a, bq, cq, rnd))
FENLO_FORWARD(Library::Util, int64_t, av_rescale_rnd, (int64_t a, int64_t b, int64_t c, enum AVRounding rnd), (a, b, c, rnd))
FENLO_FORWARD(Library::Format, int, av_seek_frame, (AVFormatContext *s, int stream_index, int64_t timestamp, int flags), (s, stream_index, timestamp, flags))
FENLO_FORWARD(Library::Util, int, av_strerror, (int errnum, char *errbuf, size_t errbuf_size), (errnum, errbuf, errbuf_size))
FENLO_FORWARD(Library::Util, int, av_timecode_init_from_string, (AVTimecode *tc, AVRational rate, const char *str, void *log_ctx), (tc, rate, str, log_ctx))
FENLO_FORWARD(Library::Util, char *, av_timecode_make_string, (const AVTimecode *tc, char *buf, int framenum), (tc, buf, framenum))
FENLO_FORWARD(Library::Util, char *, av_timecode_make_smpte_tc_string2, (char *buf, AVRational rate, uint32_t tcsmpte, int prevent_df, int skip_field), (buf, rate, tcsmpte, prevent_df, skip_field))
FENLO_FORWARD(Library::Format, int, av_write_trailer, (AVFormatContext *s), (s))
FENLO_FORWARD(Library::Codec, AVCodecContext *, avcodec_alloc_context3, (const AVCodec *codec), (codec))
FENLO_FORWARD(Library::Codec, const AVCodec *, avcodec_find_decoder, (enum AVCodecID id), (id))
FENLO_FORWARD(Library::Codec, void, avcodec_free_context, (AVCodecContext **avctx), (avctx))
FENLO_FORWARD(Library::Codec, const char *, avcodec_get_name, (enum AVCodecID id), (id))
FENLO_FORWARD(Library::Codec, int, avcodec_open2, (AVCodecContext *avctx, const AVCodec *codec, AVDictionary **options), (avctx, codec, options))
FENLO_FORWARD(Library::Codec, int, avcodec_parameters_copy, (AVCodecParameters *dst, const AVCodecParameters *src), (dst, src))
FENLO_FORWARD(Library::Codec, int, avcodec_parameters_from_context, (AVCodecParameters *par, const AVCodecContext *codec), (par, codec))
FENLO_FORWARD(Library::Codec, int, avcodec_parameters_to_context, (AVCodecContext *codec, const AVCodecParameters *par), (codec, par))
FENLO_FORWARD(Library::Codec, int, avcodec_receive_frame, (AVCodecContext *avctx, AVFrame *frame), (avctx, frame))
FENLO_FORWARD(Library::Codec, int, avcodec_send_packet, (AVCodecContext *avctx, const AVPacket *avpkt), (avctx, avpkt))
FENLO_FORWARD(Library::Format, AVFormatContext *, avformat_alloc_context, (void), ())
FENLO_FORWARD(Library::Format, int, avformat_alloc_output_context2, (AVFormatContext **ctx, const AVOutputFormat *oformat, const char *format_name, const char *filename), (ctx, oformat, format_name, filename))
FENLO_FORWARD(Library::Format, void, avformat_close_input, (AVFormatContext **s), (s))
FENLO_FORWARD(Library::Format, int, avformat_find_stream_info, (AVFormatContext *ic, AVDictionary **options), (ic, options))
FENLO_FORWARD(Library::Format, void, avformat_free_context, (AVFormatContext *s), (s))
FENLO_FORWARD(Library::Format, AVStream *, avformat_new_stream, (AVFormatContext *s, const AVCodec *c), (s, c))
FENLO_FORWARD(Library::Format, int, avformat_open_input, (AVFormatContext **ps, const char *url, const AVInputFormat *fmt, AVDictionary **options), (ps, url, fmt, options))
FENLO_FORWARD(Library::Format, int, avformat_query_codec, (const AVOutputFormat *ofmt, enum AVCodecID codec_id, int std_compliance), (ofmt, codec_id, std_compliance))
FENLO_FORWARD(Library::Format, int, avformat_seek_file, (AVFormatContext *s, int stream_index, int64_t min_ts, int64_t ts, int64_t max_ts, int flags), (s, stream_index, min_ts, ts, max_ts, flags))
FENLO_FORWARD(Library::Format, int, avformat_write_header, (AVFormatContext *s, AVDictionary **options), (s, options))
FENLO_FORWARD(Library::Format, AVIOContext *, avio_alloc_context, (unsigned char *buffer, int buffer_size, int write_flag, void *opaque, int (*read_packet)(void *opaque, uint8_t *buf, int buf_size), int (*write_packet)(void *opaque, uint8_t *buf, int buf_size), int64_t (*seek)(void *opaque, int64_t offset, int whence)), (buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek))
FENLO_FORWARD(Library::Format, void, avio_context_free, (AVIOContext **s), (s))
FENLO_FORWARD(Library::Format, void, avio_flush, (AVIOContext *s), (s))
FENLO_FORWARD(Library::Format, int64_t, avio_size, (AVIOContext *s), (s))
FENLO_FORWARD(Library::Scale, void, sws_freeContext, (struct SwsContext *swsContext), (swsContext))
FENLO_FORWARD(Library::Scale, struct SwsContext *, sws_getContext, (int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH, enum AVPixelFormat dstFormat, int flags, SwsFilter *srcFilter, SwsFilter *dstFilter, const double *param), (srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
FENLO_FORWARD(Library::Scale, int, sws_scale, (struct SwsContext *c, const uint8_t *const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH, uint8_t *const dst[], const int dstStride[]), (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))
