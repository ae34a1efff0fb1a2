// AVI (format code 0) and Windows Media (code 1) jobs: the re-encoding
// component is set up in the order the conversion has always used, then
// started; its events are passed on to the engine.
#include "engine/engine_reencode.h"

#include "reencoder/reencoding_component.h"
#include "shared/text.h"

namespace qs {
namespace {

using reencoder::CompressorCatalog;
using reencoder::CompressorKind;
using reencoder::ReencodingSettings;

// Every job gets these before its format's own settings: -1 start and stop times, both streams
// with their compressors, the frame grabber, and the job's freshly written script as the source
// clip.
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
  // An internal profile is a .prx file named after the profile under wmv_profiles/ in the program
  // folder, and an external one is used by its path. Both return at once and leave the custom ASF
  // fields untouched.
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
  // Only a custom profile clears the profile file and sets ASFProfile to -1. Bitrates are
  // multiplied by 1000, so 128 becomes 128000.
  s.ASFProfileFromCustomFile.clear();
  s.ASFProfile = -1;
  s.ASFAudioBitRate = wmv.audio_bitrate * 1000;
  s.ASFAudioChannels = wmv.audio_channels;
  s.ASFVideoBitRate = wmv.video_bitrate * 1000;
  s.ASFVideoQuality = wmv.video_quality;
  // Height is set before width.
  if (wmv.original_size) {
    // Original size takes the source's size texts. When either is missing or not a number, or the
    // job has no file entry, both become -1, so a half-known size is never passed on.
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

void ApplyAviSettings(ReencodingPlan& plan, const ReencodeJob& job,
                      const CompressorCatalog& catalog) {
  ReencodingSettings& s = plan.settings;
  const cl_FFMpeg_Profile& avi = job.preset->avi;
  s.Reencoding_Method = reencoder::rm_AVI;
  s.Reencoding_WMVOutput = false;
  // A negative catalog index means the compressor is not installed. The plan is still completed,
  // so the description shows every setting.
  s.VideoCompressor = catalog.IndexOfName(CompressorKind::kVideo, avi.video_codec);
  s.AudioCompressor = catalog.IndexOfName(CompressorKind::kAudio, avi.audio_codec);
  if (s.VideoCompressor < 0) {
    plan.notes.push_back("The video compressor \"" + avi.video_codec + "\" is not installed");
    plan.failure_reason = "video compressor not installed: " + avi.video_codec;
  }
  if (s.AudioCompressor < 0) {
    plan.notes.push_back("The audio compressor \"" + avi.audio_codec + "\" is not installed");
    // When both compressors are missing, the video reason is kept.
    if (plan.failure_reason.empty())
      plan.failure_reason = "audio compressor not installed: " + avi.audio_codec;
  }
  // "Original" gives 0. Otherwise the number in the first word is used, and a text that does not
  // parse also gives 0.
  s.FrameRate =
      avi.framerate == "Original" ? 0 : ParseDecimal(FirstWord(avi.framerate)).value_or(0);
  // AudioFormat keeps its default when the rate, bits and channels give no known format.
  if (auto format =
          reencoder::AudioFormatFor(avi.audio_samplerate, avi.audio_bps, avi.audio_channels)) {
    s.AudioFormat = *format;
  }
}

// Names in catalog entry order, so DescribeSettings can show each compressor position beside its
// name.
std::vector<std::string> Names(const CompressorCatalog& catalog, CompressorKind kind) {
  std::vector<std::string> names;
  for (const auto& e : catalog.Entries(kind)) names.push_back(e.name);
  return names;
}

class ComponentSession : public ReencodeSession {
 public:
  explicit ComponentSession(const CompressorCatalog& catalog) : component(catalog) {}
  void Stop() override { component.StopReencoding(); }
  bool Running() const override { return component.IsReencoding(); }
  reencoder::ReencodingComponent component;
};

}  // namespace

// Any format other than Windows Media takes the AVI path.
ReencodingPlan PlanReencoding(const ReencodeJob& job, const CompressorCatalog& catalog) {
  ReencodingPlan plan;
  ApplyCommonSettings(plan.settings, job);
  if (job.preset->format == OutputFormatCode::kWmv) {
    ApplyWmvSettings(plan.settings, job);
  } else {
    ApplyAviSettings(plan, job, catalog);
  }
  plan.description =
      reencoder::DescribeSettings(plan.settings, Names(catalog, CompressorKind::kVideo),
                                  Names(catalog, CompressorKind::kAudio));
  plan.description.insert(plan.description.end(), plan.notes.begin(), plan.notes.end());
  return plan;
}

ReencoderFactory ComponentReencoderFactory(const CompressorCatalog& catalog) {
  return [&catalog](const ReencodingPlan& plan,
                    ReencodeEvents events) -> std::unique_ptr<ReencodeSession> {
    auto session = std::make_unique<ComponentSession>(catalog);
    auto& component = session->component;
    // The whole planned settings are copied into the component's settings base before any handler
    // is attached or the component is started.
    static_cast<ReencodingSettings&>(component) = plan.settings;
    // Set-up notes are logged before the component starts, so they come before its own log lines.
    for (const auto& line : plan.notes) {
      if (events.log) events.log(line);
    }
    // Handlers capture copies of the event functions and check each one for emptiness, so an event
    // the engine left unset is simply skipped.
    component.OnFrameOverlayUsingDC = [frame = events.frame](std::int64_t) {
      if (frame) frame();
    };
    component.OnLog = [log = events.log](const std::string& text) {
      if (log) log(text);
    };
    // A failure that is not a cancellation is reported with the planned reason when set-up already
    // knew one, and with the component's message otherwise. completed follows in every case:
    // success, cancel or failure.
    component.OnReencodingCompleted =
        [events, reason = plan.failure_reason](const reencoder::ReencodingOutcome& outcome) {
          if (!outcome.success && !outcome.cancelled && events.failed) {
            events.failed(reason.empty() ? outcome.message : reason);
          }
          if (events.completed) events.completed();
        };
    component.StartReencoding();  // a fresh instance always starts; failures arrive as events
    return session;
  };
}

}  // namespace qs
