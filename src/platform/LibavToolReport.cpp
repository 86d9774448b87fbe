#include "platform/LibavToolReport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "platform/LibavInput.h"
#include "platform/LibavLogCapture.h"
#include "platform/LibavPointers.h"

namespace {

// The tool copies every stream's parameters through a decoder context before
// its dump, guessing a layout for an audio stream that names only its
// channel count ("mono" instead of "1 channels").
void prepareStreamsAsTheToolDoes(AVFormatContext* context) {
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVCodecParameters* parameters = context->streams[i]->codecpar;
    const libav::CodecContextPtr owner(avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id)));
    AVCodecContext* codec = owner.get();
    if (codec == nullptr) continue;
    if (avcodec_parameters_to_context(codec, parameters) >= 0) {
      if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int channels = codec->ch_layout.nb_channels;
        AVChannelLayout guessed{};
        av_channel_layout_default(&guessed, channels);
        if (guessed.order != AV_CHANNEL_ORDER_UNSPEC) {
          av_channel_layout_uninit(&codec->ch_layout);
          codec->ch_layout = guessed;
        } else {
          av_channel_layout_uninit(&guessed);
        }
      }
      avcodec_parameters_from_context(parameters, codec);
    }
  }
}

}  // namespace

std::optional<QByteArray> LibavToolReport::reportForFile(const QString& path, const QString& inputName, int timeoutMs) {
  LibavInput input;
  LibavOpenOptions options;
  // The tool's own defaults for an input: every programme of a transport
  // stream, and reads that may answer "try again".
  options.formatOptions.insert(QByteArrayLiteral("scan_all_pmts"), QByteArrayLiteral("1"));
  options.nonBlocking = true;
  if (!input.open(path, timeoutMs, nullptr, options)) return std::nullopt;
  // Like the tool, a failed information pass still reports the streams found;
  // a pass that never returned leaves no input.
  if (!input.findStreamInfo() && (!input.isOpen() || input.context()->nb_streams == 0)) return std::nullopt;
  AVFormatContext* context = input.context();
  prepareStreamsAsTheToolDoes(context);
  LibavLogCapture capture;
  av_dump_format(context, 0, inputName.toUtf8().constData(), 0);
  return capture.text();
}
