// AVI (format code 0) and Windows Media (code 1) jobs: the re-encoding
// component is set up in the order the conversion has always used, then
// started; its events are passed on to the engine.
#include "engine/engine_reencode.h"

#include "reencoder/reencoding_component.h"
#include "reencoder/session_catalog.h"
#include "shared/text.h"

namespace qs {
namespace {

using reencoder::CompressorCatalog;
using reencoder::CompressorKind;
using reencoder::ReencodingSettings;

// What the set-up found worth telling: a compressor name that is not installed.
struct SetupNotes {
  std::vector<std::string> log;
  std::string failure_reason;  // used when the component then fails
};

void ApplyCommonSettings(ReencodingSettings& s, const ReencodeJob& job) {
  s.Reencoding_StartTime = -1;
  s.Reencoding_StopTime = -1;
  s.Reencoding_IncludeAudioStream = true;
  s.Reencoding_IncludeVideoStream = true;
  s.Reencoding_UseAudioCompressor = true;
  s.Reencoding_UseVideoCompressor = true;
  s.Reencoding_UseFrameGrabber = true;
  s.Reencoding_SourceVideoClip = job.script_path;
  s.Reencoding_NewVideoClip = job.target_file;
}

void ApplyWmvSettings(ReencodingSettings& s, const ReencodeJob& job) {
  const cl_WMV& wmv = job.preset->wmv;
  s.Reencoding_Method = reencoder::rm_ASF;
  s.Reencoding_WMVOutput = true;
  switch (ProfileKind(wmv)) {
    case WmvProfileKind::kInternal:
      s.ASFProfileFromCustomFile = job.program_folder + "wmv_profiles/" + wmv.profile_name + ".prx";
      return;
    case WmvProfileKind::kExternal:
      s.ASFProfileFromCustomFile = wmv.profile_file;
      return;
    case WmvProfileKind::kCustom:
      break;
  }
  s.ASFProfileFromCustomFile.clear();
  s.ASFProfile = -1;
  s.ASFAudioBitRate = wmv.audio_bitrate * 1000;
  s.ASFAudioChannels = wmv.audio_channels;
  s.ASFVideoBitRate = wmv.video_bitrate * 1000;
  s.ASFVideoQuality = wmv.video_quality;
  // Height is set before width.
  if (wmv.original_size) {
    auto height = job.file ? ParseInt32(job.file->info.video.height) : std::nullopt;
    auto width = job.file ? ParseInt32(job.file->info.video.width) : std::nullopt;
    s.ASFVideoHeight = height && width ? *height : -1;
    s.ASFVideoWidth = height && width ? *width : -1;
  } else if (wmv.height != 0 && wmv.width != 0) {
    s.ASFVideoHeight = wmv.height;
    s.ASFVideoWidth = wmv.width;
  } else {
    s.ASFVideoHeight = -1;
    s.ASFVideoWidth = -1;
  }
}

void ApplyAviSettings(ReencodingSettings& s, const ReencodeJob& job, const CompressorCatalog& catalog,
                      SetupNotes& notes) {
  const cl_FFMpeg_Profile& avi = job.preset->avi;
  s.Reencoding_Method = reencoder::rm_AVI;
  s.Reencoding_WMVOutput = false;
  s.VideoCompressor = catalog.IndexOfName(CompressorKind::kVideo, avi.video_codec);
  s.AudioCompressor = catalog.IndexOfName(CompressorKind::kAudio, avi.audio_codec);
  if (s.VideoCompressor < 0) {
    notes.log.push_back("The video compressor \"" + avi.video_codec + "\" is not installed");
    notes.failure_reason = "video compressor not installed: " + avi.video_codec;
  }
  if (s.AudioCompressor < 0) {
    notes.log.push_back("The audio compressor \"" + avi.audio_codec + "\" is not installed");
    if (notes.failure_reason.empty()) notes.failure_reason = "audio compressor not installed: " + avi.audio_codec;
  }
  s.FrameRate = avi.framerate == "Original" ? 0 : ParseDecimal(FirstWord(avi.framerate)).value_or(0);
  if (auto format = reencoder::AudioFormatFor(avi.audio_samplerate, avi.audio_bps, avi.audio_channels)) {
    s.AudioFormat = *format;
  }
}

SetupNotes Configure(ReencodingSettings& s, const ReencodeJob& job, const CompressorCatalog& catalog) {
  SetupNotes notes;
  ApplyCommonSettings(s, job);
  if (job.preset->format == 1) {
    ApplyWmvSettings(s, job);
  } else {
    ApplyAviSettings(s, job, catalog, notes);
  }
  return notes;
}

std::vector<std::string> Names(const CompressorCatalog& catalog, CompressorKind kind) {
  std::vector<std::string> names;
  for (const auto& e : catalog.Entries(kind)) names.push_back(e.name);
  return names;
}

class ComponentSession : public ReencodeSession {
 public:
  explicit ComponentSession(const CompressorCatalog& catalog) : component(catalog) {}
  void Stop() override { component.StopReencoding(); }
  reencoder::ReencodingComponent component;
};

}  // namespace

std::unique_ptr<ReencodeSession> StartReencodingJob(const ReencodeJob& job, ReencodeEvents events) {
  CompressorCatalog& catalog = reencoder::SessionCompressorCatalog();
  auto session = std::make_unique<ComponentSession>(catalog);
  auto& component = session->component;
  SetupNotes notes = Configure(component, job, catalog);
  for (const auto& line : notes.log) {
    if (events.log) events.log(line);
  }
  component.OnFrameOverlayUsingDC = [frame = events.frame](std::int64_t) {
    if (frame) frame();
  };
  component.OnLog = [log = events.log](const std::string& text) {
    if (log) log(text);
  };
  component.OnReencodingCompleted = [events, reason = notes.failure_reason](
                                         const reencoder::ReencodingOutcome& outcome) {
    if (!outcome.success && !outcome.cancelled && events.failed) {
      events.failed(reason.empty() ? outcome.message : reason);
    }
    if (events.completed) events.completed();
  };
  component.StartReencoding();  // a fresh instance always starts; failures arrive as events
  return session;
}

std::vector<std::string> DescribeReencodingSettings(const ReencodeJob& job) {
  const CompressorCatalog& catalog = reencoder::SessionCompressorCatalog();
  ReencodingSettings settings;
  SetupNotes notes = Configure(settings, job, catalog);
  std::vector<std::string> lines = reencoder::DescribeSettings(settings, Names(catalog, CompressorKind::kVideo),
                                                               Names(catalog, CompressorKind::kAudio));
  lines.insert(lines.end(), notes.log.begin(), notes.log.end());
  return lines;
}

}  // namespace qs
