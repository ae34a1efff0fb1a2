/*
 * Describes an FFmpeg encoder's private encoding options as CompressorSetting records and checks
 * user values at three depths. OutsideRange compares a number with the option's limits,
 * ValidateEncoderSetting has FFmpeg parse one value on a fresh context, and EncoderOpensWith opens
 * the encoder with all values on a small stream. Each check allocates and frees its own context
 * through ContextPtr. The one piece of process-wide state is the log callback: it catches error
 * lines only on a thread whose caught_log is set during an open, and passes every other message to
 * FFmpeg's default handler.
 */
#include "reencoder/encoder_options.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace qs::reencoder {
namespace {

// Lets ContextPtr release a context with avcodec_free_context, which needs the pointer's address,
// so the local copy is passed.
struct ContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextFree>;

// Option types not listed here come out as "other", which OutsideRange treats as text.
const char* TypeName(AVOptionType type) {
  switch (type) {
    case AV_OPT_TYPE_FLAGS:
      return "flags";
    case AV_OPT_TYPE_INT:
      return "int";
    case AV_OPT_TYPE_INT64:
      return "int64";
    case AV_OPT_TYPE_UINT64:
      return "uint64";
    case AV_OPT_TYPE_DOUBLE:
      return "double";
    case AV_OPT_TYPE_FLOAT:
      return "float";
    case AV_OPT_TYPE_STRING:
      return "string";
    case AV_OPT_TYPE_RATIONAL:
      return "rational";
    case AV_OPT_TYPE_BINARY:
      return "binary";
    case AV_OPT_TYPE_DICT:
      return "dictionary";
    case AV_OPT_TYPE_IMAGE_SIZE:
      return "image_size";
    case AV_OPT_TYPE_PIXEL_FMT:
      return "pixel_format";
    case AV_OPT_TYPE_SAMPLE_FMT:
      return "sample_format";
    case AV_OPT_TYPE_VIDEO_RATE:
      return "video_rate";
    case AV_OPT_TYPE_DURATION:
      return "duration";
    case AV_OPT_TYPE_COLOR:
      return "color";
    case AV_OPT_TYPE_BOOL:
      return "bool";
    default:
      return "other";
  }
}

const AVCodec* FindEncoder(const std::string& encoder) {
  return encoder.empty() ? nullptr : avcodec_find_encoder_by_name(encoder.c_str());
}

// Named constants are left out because they are the choices of another option (EncoderSettings
// gathers them there); deprecated, read-only and non-encoding options are not for the user to set.
bool IsUserSetting(const AVOption* o) {
  return o->type != AV_OPT_TYPE_CONST && (o->flags & AV_OPT_FLAG_ENCODING_PARAM) &&
         !(o->flags & AV_OPT_FLAG_DEPRECATED) && !(o->flags & AV_OPT_FLAG_READONLY);
}

// The log lines of an encoder being opened by EncoderOpensWith on this
// thread; null when nothing is being caught here.
thread_local std::string* caught_log = nullptr;

void CatchingLogCallback(void* object, int level, const char* format, va_list args) {
  // FFmpeg levels grow with verbosity, so this catches errors and anything more severe, and only
  // while this thread has a log to fill.
  if (caught_log && level <= AV_LOG_ERROR) {
    char line[512];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (!text.empty()) {
      if (!caught_log->empty()) *caught_log += "; ";
      *caught_log += text;
    }
    return;
  }
  // Less severe messages, and all messages from threads whose caught_log is null, keep going to
  // FFmpeg's usual output.
  av_log_default_callback(object, level, format, args);
}

// Everything not caught goes to FFmpeg's own output as before.
void InstallCatchingLog() {
  static std::once_flag once;
  // call_once makes concurrent first openings install the callback once; it then stays for the
  // whole process.
  std::call_once(once, [] { av_log_set_callback(CatchingLogCallback); });
}

// A small stream of the encoder's kind, in formats it takes.
void DescribeSmallStream(const AVCodec* codec, AVCodecContext* c) {
  c->thread_count = 1;
  if (codec->type == AVMEDIA_TYPE_VIDEO) {
    c->width = 320;
    c->height = 240;
    c->time_base = AVRational{1, 25};
    c->framerate = AVRational{25, 1};
    c->sample_aspect_ratio = AVRational{1, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // YUV420P is used when the encoder lists it, otherwise its first listed format, or YUV420P
    // when it lists none.
    if (codec->pix_fmts) {
      c->pix_fmt = codec->pix_fmts[0];
      for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == AV_PIX_FMT_YUV420P) c->pix_fmt = *f;
      }
    }
    return;
  }
  c->sample_rate = 44100;
  // The same choice for rates: 44100 when listed in the zero-terminated list, else its first
  // entry.
  if (codec->supported_samplerates) {
    c->sample_rate = codec->supported_samplerates[0];
    for (const int* r = codec->supported_samplerates; *r; ++r) {
      if (*r == 44100) c->sample_rate = *r;
    }
  }
  c->time_base = AVRational{1, c->sample_rate};
  c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  const AVChannelLayout* layout = &stereo;
  // The layout list ends with an entry of zero channels; stereo is chosen when present, else the
  // first layout.
  if (codec->ch_layouts && codec->ch_layouts[0].nb_channels > 0) {
    layout = &codec->ch_layouts[0];
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels > 0; ++l) {
      if (av_channel_layout_compare(l, &stereo) == 0) layout = l;
    }
  }
  av_channel_layout_copy(&c->ch_layout, layout);
}

// Opens the encoder once with `settings`; 0 or FFmpeg's error code, with
// the encoder's log lines in `log`.
int OpenOnce(const AVCodec* codec, const std::vector<std::pair<std::string, std::string>>& settings,
             std::string& log) {
  ContextPtr context(avcodec_alloc_context3(codec));
  if (!context) return AVERROR(ENOMEM);
  DescribeSmallStream(codec, context.get());
  // Values go to the private options, where EncoderSettings reads them; an encoder without private
  // data fails on the first setting with option-not-found before any opening.
  for (const auto& [option, value] : settings) {
    const int rc = context->priv_data
                       ? av_opt_set(context->priv_data, option.c_str(), value.c_str(), 0)
                       : AVERROR_OPTION_NOT_FOUND;
    if (rc < 0) return rc;
  }
  InstallCatchingLog();
  log.clear();
  // caught_log points at `log` only around avcodec_open2, so only the open's own messages on this
  // thread are caught and later ones go to FFmpeg's output.
  caught_log = &log;
  const int rc = avcodec_open2(context.get(), codec, nullptr);
  caught_log = nullptr;
  return rc;
}

}  // namespace

// Only numeric types are checked, and only values strtod consumes whole: with limits 0 and 51,
// "60" gives true and "out of range (0 to 51)", while "medium" or "10k" give false for FFmpeg to
// judge.
bool OutsideRange(const CompressorSetting& setting, const std::string& value, std::string& reason) {
  static const char* const kNumeric[] = {"int", "int64", "uint64", "float", "double"};
  bool numeric = false;
  for (const char* type : kNumeric) numeric = numeric || setting.type == type;
  if (!numeric || value.empty()) return false;
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  if (end == value.c_str() || *end != '\0') return false;  // a named value; FFmpeg checks it
  if (number >= setting.minimum && number <= setting.maximum) return false;
  char range[128];
  std::snprintf(range, sizeof range, "%.15g to %.15g", setting.minimum, setting.maximum);
  reason = "out of range (" + std::string(range) + ")";
  return true;
}

// After a failed open it tries once more with no settings. The settings are blamed only if that
// second open works, and the message uses the caught log lines or, when none came, av_strerror's
// text for the first failure's code.
bool EncoderOpensWith(const std::string& encoder,
                      const std::vector<std::pair<std::string, std::string>>& settings,
                      std::string& error) {
  const AVCodec* codec = FindEncoder(encoder);
  if (!codec) {
    error = "unknown encoder \"" + encoder + "\"";
    return false;
  }
  std::string log;
  const int rc = OpenOnce(codec, settings, log);
  if (rc >= 0) return true;
  std::string plain_log;
  if (OpenOnce(codec, {}, plain_log) < 0) return true;  // the stream, not the settings
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(rc, reason, sizeof reason);
  error = encoder + " does not start with these settings: " + (log.empty() ? reason : log);
  return false;
}

std::vector<CompressorSetting> EncoderSettings(const std::string& encoder) {
  std::vector<CompressorSetting> settings;
  const AVCodec* codec = FindEncoder(encoder);
  if (!codec || !codec->priv_class) return settings;
  // A context gives the defaults as the options print them.
  ContextPtr context(avcodec_alloc_context3(codec));
  const AVClass* cls = codec->priv_class;
  // av_opt_next walks the class's options in declaration order, which becomes the order of the
  // result.
  for (const AVOption* o = nullptr; (o = av_opt_next(&cls, o));) {
    if (!IsUserSetting(o)) continue;
    CompressorSetting s;
    s.name = o->name;
    s.type = TypeName(o->type);
    s.help = o->help ? o->help : "";
    s.minimum = o->min;
    s.maximum = o->max;
    // A fresh context holds each private option at its default; if allocation failed,
    // default_value stays empty. av_opt_get hands back text that must be freed with av_free.
    if (context && context->priv_data) {
      std::uint8_t* text = nullptr;
      if (av_opt_get(context->priv_data, o->name, 0, &text) >= 0 && text) {
        s.default_value = reinterpret_cast<const char*>(text);
      }
      av_free(text);
    }
    if (o->unit) {
      // Choices are the constants sharing the option's unit name, each with its stored value as an
      // integer.
      for (const AVOption* c = nullptr; (c = av_opt_next(&cls, c));) {
        if (c->type == AV_OPT_TYPE_CONST && c->unit && std::string(c->unit) == o->unit) {
          s.choices.push_back(
              {c->name, c->help ? c->help : "", std::to_string(c->default_val.i64)});
        }
      }
    }
    settings.push_back(std::move(s));
  }
  return settings;
}

// Only names passing IsUserSetting count, so a deprecated or read-only option is refused even
// though FFmpeg knows it. FFmpeg then parses the value on a throwaway context; values the encoder
// refuses only when it opens pass here.
bool ValidateEncoderSetting(const std::string& encoder, const std::string& option,
                            const std::string& value, std::string& error) {
  const AVCodec* codec = FindEncoder(encoder);
  if (!codec) {
    error = "unknown encoder \"" + encoder + "\"";
    return false;
  }
  bool known = false;
  const AVClass* cls = codec->priv_class;
  if (cls) {
    for (const AVOption* o = nullptr; (o = av_opt_next(&cls, o));) {
      if (IsUserSetting(o) && option == o->name) known = true;
    }
  }
  if (!known) {
    error = "\"" + option + "\" is not a setting of " + encoder;
    return false;
  }
  ContextPtr context(avcodec_alloc_context3(codec));
  if (!context || !context->priv_data) {
    error = "cannot create " + encoder;
    return false;
  }
  int rc = av_opt_set(context->priv_data, option.c_str(), value.c_str(), 0);
  if (rc < 0) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, reason, sizeof reason);
    error = "invalid value \"" + value + "\" for " + option + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace qs::reencoder
