/*
 * Reads a media file's streams, tags and chapters with libavformat without decoding anything.
 * ProbeSource opens the file, fills a fresh SourceInfo from the best video stream (a cover picture
 * does not count), the best audio stream and the container's tags and chapters, and closes the
 * file on every path once it is open. A duration comes from the stream itself, then from a
 * Matroska DURATION tag, then from the container. CountVideoPackets reads every packet of the file
 * to count those of the best video stream.
 */
#include "avs/source_probe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "mediainfo/display_turn.h"
#include "shared/text.h"

namespace qs::avs {
namespace {

// A timestamp in its time base as seconds: 90000 ticks at 1/90000 give 1.0.
double Seconds(int64_t ts, AVRational tb) {
  return static_cast<double>(ts) * tb.num / tb.den;
}

// Matroska keeps stream durations in a tag ("00:00:01.000000000").
double TagSeconds(AVDictionary* meta) {
  // "01:02:03.5" gives 3600 + 120 + 3.5 = 3723.5; a missing or malformed tag gives 0, which
  // callers take as no duration.
  AVDictionaryEntry* e = av_dict_get(meta, "DURATION", nullptr, 0);
  if (!e || !e->value) return 0;
  // Parsed by hand: sscanf's %lf follows the C locale of the hosting process.
  std::string_view text(e->value);
  std::size_t first = text.find(':');
  // second stays npos when there is no first colon, so both colons must be present.
  std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) return 0;
  auto h = ParseInt32(text.substr(0, first));
  auto m = ParseInt32(text.substr(first + 1, second - first - 1));
  auto s = ParseDecimal(text.substr(second + 1));
  if (!h || !m || !s) return 0;
  return *h * 3600.0 + *m * 60.0 + *s;
}

// Seconds from the stream's own duration, else its DURATION tag, else the container's duration in
// AV_TIME_BASE units; 0 when none of them is known.
double StreamSeconds(const AVFormatContext* fmt, const AVStream* st) {
  if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
    return Seconds(st->duration, st->time_base);
  double tag = TagSeconds(st->metadata);
  if (tag > 0) return tag;
  if (fmt->duration > 0 && fmt->duration != AV_NOPTS_VALUE) {
    return static_cast<double>(fmt->duration) / AV_TIME_BASE;
  }
  return 0;
}

// FFmpeg's names "unknown" and "reserved" describe nothing, so they become empty, like an unset
// value.
std::string Known(const char* name) {
  return name && std::string_view(name) != "unknown" && std::string_view(name) != "reserved"
             ? std::string(name)
             : std::string();
}

void ReadColour(const AVCodecParameters& par, SourceInfo& info) {
  const AVPixFmtDescriptor* pixel = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(par.format));
  // The depth of the first component of the pixel format; when the format has no descriptor, the
  // codec's raw sample bits are used instead.
  info.bit_depth = pixel ? pixel->comp[0].depth : par.bits_per_raw_sample;
  if (par.color_primaries != AVCOL_PRI_UNSPECIFIED)
    info.color_primaries = Known(av_color_primaries_name(par.color_primaries));
  if (par.color_trc != AVCOL_TRC_UNSPECIFIED)
    info.color_transfer = Known(av_color_transfer_name(par.color_trc));
  if (par.color_space != AVCOL_SPC_UNSPECIFIED)
    info.color_space = Known(av_color_space_name(par.color_space));
  if (par.color_range != AVCOL_RANGE_UNSPECIFIED)
    info.color_range = Known(av_color_range_name(par.color_range));
}

// The file's tags, its first audio stream's language and its chapters, on
// the clip's time line: from the first picture (or sound) on.
void ReadMetadata(const AVFormatContext& fmt, const AVStream* timed, SourceInfo& info) {
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
  // continues the walk, so the tags come in file order.
  const AVDictionaryEntry* tag = nullptr;
  while ((tag = av_dict_get(fmt.metadata, "", tag, AV_DICT_IGNORE_SUFFIX)) != nullptr)
    info.tags.emplace_back(tag->key, tag->value ? tag->value : "");
  // Chapter times are shifted by this origin: with the first picture at 1.5 s, a chapter at 10 s
  // becomes 8.5.
  double origin = 0;
  if (timed && timed->start_time != AV_NOPTS_VALUE) {
    origin = Seconds(timed->start_time, timed->time_base);
  } else if (fmt.start_time != AV_NOPTS_VALUE) {
    origin = static_cast<double>(fmt.start_time) / AV_TIME_BASE;
  }
  for (unsigned i = 0; i < fmt.nb_chapters; ++i) {
    const AVChapter& chapter = *fmt.chapters[i];
    // A chapter whose time base would divide by zero or flip the sign is left out.
    if (chapter.time_base.num <= 0 || chapter.time_base.den <= 0) continue;
    const AVDictionaryEntry* title = av_dict_get(chapter.metadata, "title", nullptr, 0);
    info.chapters.push_back({Seconds(chapter.start, chapter.time_base) - origin,
                             Seconds(chapter.end, chapter.time_base) - origin,
                             title && title->value ? title->value : ""});
  }
}

}  // namespace

bool ProbeSource(const std::string& path, SourceInfo& info, std::string& error) {
  // Reset so that nothing from an earlier probe survives in `info`.
  info = SourceInfo();
  AVFormatContext* fmt = nullptr;
  // "file:" keeps names such as "-x.avi" or "a:b.avi" from being read as
  // options or protocols.
  std::string url = "file:" + path;
  int rc = avformat_open_input(&fmt, url.c_str(), nullptr, nullptr);
  if (rc < 0) {
    char buf[256];
    av_strerror(rc, buf, sizeof buf);
    error = buf;
    return false;
  }
  // Fills codec parameters and durations that the headers alone may not give.
  rc = avformat_find_stream_info(fmt, nullptr);
  if (rc < 0) {
    avformat_close_input(&fmt);
    error = "cannot read the stream information";
    return false;
  }
  int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v >= 0) {
    const AVStream* st = fmt->streams[v];
    // A cover picture is not a video track.
    if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      info.has_video = true;
      info.video_index = v;
      // FFmpeg turns the pictures of a stream whose display matrix says so
      // (phone videos) before they reach the graph: the clip has the turned
      // size.
      DisplayTurn turn = DisplayTurnOf(st);
      info.width = turn.ShownWidth(st->codecpar->width, st->codecpar->height);
      info.height = turn.ShownHeight(st->codecpar->width, st->codecpar->height);
      info.video_seconds = StreamSeconds(fmt, st);
      // The average rate is preferred; r_frame_rate is the fallback when the average is unknown.
      AVRational r = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
      if (r.num > 0 && r.den > 0) info.frame_rate = static_cast<double>(r.num) / r.den;
      ReadColour(*st->codecpar, info);
    }
  }
  int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (a >= 0) {
    const AVStream* st = fmt->streams[a];
    // Audio counts only with a known sample rate, though the index and the other fields are still
    // set.
    info.has_audio = st->codecpar->sample_rate > 0;
    info.audio_index = a;
    info.sample_rate = st->codecpar->sample_rate;
    info.channels = st->codecpar->ch_layout.nb_channels;
    char name[64] = {0};
    // Only a layout in native order keeps its own name; any other gets the default layout for its
    // channel count, or stereo's when the count is unknown.
    if (av_channel_layout_describe(&st->codecpar->ch_layout, name, sizeof name) > 0 &&
        st->codecpar->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
      info.channel_layout = name;
    } else {
      AVChannelLayout def;
      av_channel_layout_default(&def, info.channels > 0 ? info.channels : 2);
      av_channel_layout_describe(&def, name, sizeof name);
      info.channel_layout = name;
      av_channel_layout_uninit(&def);
    }
    info.audio_seconds = StreamSeconds(fmt, st);
    const AVDictionaryEntry* language = av_dict_get(st->metadata, "language", nullptr, 0);
    if (language && language->value) info.audio_language = language->value;
  }
  // The stream that sets the time origin: video when there is any, else audio, else none, and
  // ReadMetadata then uses the container's start.
  const int timed = info.has_video ? info.video_index : (info.has_audio ? info.audio_index : -1);
  ReadMetadata(*fmt, timed >= 0 ? fmt->streams[timed] : nullptr, info);
  avformat_close_input(&fmt);
  // Checked after closing, so the context is freed either way.
  if (!info.has_video && !info.has_audio) {
    error = "the file has no video or audio";
    return false;
  }
  return true;
}

// Unlike ProbeSource, takes the best video stream without looking for a cover picture, and it
// reads the whole file; -1 when opening, reading the stream information or finding a video stream
// fails.
long long CountVideoPackets(const std::string& path) {
  AVFormatContext* fmt = nullptr;
  std::string url = "file:" + path;
  if (avformat_open_input(&fmt, url.c_str(), nullptr, nullptr) < 0) return -1;
  long long count = -1;
  if (avformat_find_stream_info(fmt, nullptr) >= 0) {
    int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v >= 0) {
      count = 0;
      AVPacket* pkt = av_packet_alloc();
      // Stops at the end of the file or at the first read error and keeps the count so far; when
      // no packet can be allocated, the count stays 0.
      while (pkt && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == v) ++count;
        av_packet_unref(pkt);
      }
      av_packet_free(&pkt);
    }
  }
  avformat_close_input(&fmt);
  return count;
}

}  // namespace qs::avs
