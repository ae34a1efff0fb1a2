#include "reencoder/encoder_options.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <memory>

namespace qs::reencoder {
namespace {

struct ContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextFree>;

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

bool IsUserSetting(const AVOption* o) {
  return o->type != AV_OPT_TYPE_CONST && (o->flags & AV_OPT_FLAG_ENCODING_PARAM) &&
         !(o->flags & AV_OPT_FLAG_DEPRECATED) && !(o->flags & AV_OPT_FLAG_READONLY);
}

}  // namespace

std::vector<CompressorSetting> EncoderSettings(const std::string& encoder) {
  std::vector<CompressorSetting> settings;
  const AVCodec* codec = FindEncoder(encoder);
  if (!codec || !codec->priv_class) return settings;
  // A context gives the defaults as the options print them.
  ContextPtr context(avcodec_alloc_context3(codec));
  const AVClass* cls = codec->priv_class;
  for (const AVOption* o = nullptr; (o = av_opt_next(&cls, o));) {
    if (!IsUserSetting(o)) continue;
    CompressorSetting s;
    s.name = o->name;
    s.type = TypeName(o->type);
    s.help = o->help ? o->help : "";
    s.minimum = o->min;
    s.maximum = o->max;
    if (context && context->priv_data) {
      std::uint8_t* text = nullptr;
      if (av_opt_get(context->priv_data, o->name, 0, &text) >= 0 && text) {
        s.default_value = reinterpret_cast<const char*>(text);
      }
      av_free(text);
    }
    if (o->unit) {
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
