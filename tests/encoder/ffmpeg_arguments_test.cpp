/*
 * Tests BuildFfmpegRun, which turns a command line parsed by ParseLegacyCommandLine, together with
 * an FfmpegPlan (inputs, filter graph, output pads, clip properties), into ffmpeg argument lists.
 * Build adds a fixed input before the legacy options and the target after them. OutputOptions
 * checks and strips the fixed start of the encode line, so rows compare only the output options.
 * The cases cover legacy names mapped to current encoders, options added from the clip where the
 * line is silent, HDR tone mapping, Opus layouts, a separate metadata input, clips without audio,
 * and AMR. For AMR, ffmpeg sends PCM to stdout and a second mux run joins the video with the .amr
 * file.
 */
#include "encoder/ffmpeg_arguments.h"

#include <gtest/gtest.h>

#include "tokens.h"

#include "encoder/legacy_command_line.h"

namespace qs::encoder {
namespace {

using test::Tokens;

// Joins items from index `from` onward with single spaces; no items gives "".
std::string Join(const std::vector<std::string>& items, std::size_t from = 0) {
  std::string text;
  for (std::size_t i = from; i < items.size(); ++i) text += (text.empty() ? "" : " ") + items[i];
  return text;
}

// The base clip is 160x120 at 25 fps with 48 kHz stereo audio, and its graph "G" ends in the pads
// [v] and [a]. Tests copy it and change single fields.
avs::FfmpegPlan Plan() {
  avs::FfmpegPlan plan;
  plan.input_args = {"-i", "file:/src/a.mp4"};
  plan.filter_graph = "G";
  plan.video_pad = "[v]";
  plan.audio_pad = "[a]";
  plan.clip.width = 160;
  plan.clip.height = 120;
  plan.clip.fps_num = 25;
  plan.clip.fps_den = 1;
  plan.clip.has_audio = true;
  plan.clip.sample_rate = 48000;
  plan.clip.channels = 2;
  return plan;
}

// These paths appear in expected strings: the graph file is passed to -filter_complex_script, and
// the temp folder holds the AMR intermediates video.3gp and audio.amr.
RunSetup TestSetup() {
  RunSetup setup;
  setup.ffmpeg_path = "/usr/bin/ffmpeg";
  setup.graph_file = "/tmp/t/graph.txt";
  setup.temp_folder = "/tmp/t";
  return setup;
}

// The start of every encode line whose plan has one input and no metadata file. Expected option
// strings begin right after it.
const char kPrefix[] =
    "/usr/bin/ffmpeg -nostdin -hide_banner -y -loglevel error -stats -i file:/src/a.mp4 "
    "-filter_complex_script /tmp/t/graph.txt";

bool Build(const std::string& legacy, const std::string& target, const avs::FfmpegPlan& plan,
           FfmpegRun& run, std::string& error) {
  // The target is pushed as a single argument instead of going through Tokens. A target such as
  // "/o/-x, y:[1]'.mp3" therefore reaches the parser whole.
  std::vector<std::string> args = Tokens("-i /p/ds.avs " + legacy);
  args.push_back(target);
  LegacyCommand command;
  if (!ParseLegacyCommandLine(args, command, error)) return false;
  return BuildFfmpegRun(command, plan, TestSetup(), run, error);
}

// The output part of the encoding run: everything after the graph file.
std::string OutputOptions(const FfmpegRun& run) {
  const std::string all = Join(run.encode_args);
  EXPECT_EQ(all.rfind(kPrefix, 0), 0u) << all;
  // sizeof kPrefix counts the terminating NUL, so substr skips the prefix and the space after it.
  // A line no longer than the prefix plus that space gives "" instead of throwing.
  return all.size() > sizeof kPrefix ? all.substr(sizeof kPrefix) : std::string();
}

TEST(FfmpegArguments, MapsEveryBuilderPieceForAStereo48kClip) {
  struct Row {
    const char* legacy;
    const char* target;
    const char* expected;
  };
  // Examples from the rows: "-b 1000" becomes "-b:v 1000k"; wav with pcm_s8 is written as pcm_u8;
  // mmf adds 44100 Hz mono but keeps a stated -ac 2; flv adds -ar 44100 while swf keeps a stated
  // 48000; the -target rows add -aspect 4:3 for a 160x120 clip.
  const Row rows[] = {
      // Video formats: old names to today's encoders, kbit/s units, 4:2:0.
      {"-f mp4 -vcodec h264 -acodec aac -b 1000 -r 25 -ab 128 -ar 44100 -ac 2", "/o/a.mp4",
       "-map [v] -map [a] -f mp4 -c:v libx264 -pix_fmt yuv420p -b:v 1000k -r 25 -c:a aac -b:a 128k "
       "-ar 44100 -ac 2 file:/o/a.mp4"},
      {"-f mp4 -vcodec mpeg4 -acodec vorbis -r 23.976 -aspect 16:9", "/o/a.mp4",
       "-map [v] -map [a] -f mp4 -c:v mpeg4 -pix_fmt yuv420p -r 23.976 -aspect 16:9 -c:a libvorbis "
       "file:/o/a.mp4"},
      {"-f mp4 -vcodec h264 -acodec mp3", "/o/a.mp4",
       "-map [v] -map [a] -f mp4 -c:v libx264 -pix_fmt yuv420p -c:a libmp3lame file:/o/a.mp4"},
      {"-f mpeg -b 1000 -ab 128 -ar 44100 -ac 2", "/o/a.mpg",
       "-map [v] -map [a] -f mpeg -c:v mpeg1video -pix_fmt yuv420p -b:v 1000k -c:a mp2 -b:a 128k "
       "-ar 44100 -ac 2 file:/o/a.mpg"},
      {"-f vob", "/o/a.mpg",
       "-map [v] -map [a] -f vob -c:v mpeg2video -pix_fmt yuv420p -c:a mp2 file:/o/a.mpg"},
      {"-target pal-dvd", "/o/a.vob",
       "-map [v] -map [a] -target pal-dvd -pix_fmt yuv420p -aspect 4:3 file:/o/a.vob"},
      {"-target ntsc-svcd", "/o/a.dat",
       "-map [v] -map [a] -target ntsc-svcd -pix_fmt yuv420p -aspect 4:3 file:/o/a.dat"},
      {"-f rm -vcodec rv20 -b 500", "/o/a.rm",
       "-map [v] -map [a] -f rm -c:v rv20 -pix_fmt yuv420p -b:v 500k -c:a ac3 file:/o/a.rm"},
      {"-f mov -vcodec h264 -acodec aac -aspect 16:9", "/o/a.mov",
       "-map [v] -map [a] -f mov -c:v libx264 -pix_fmt yuv420p -aspect 16:9 -c:a aac "
       "file:/o/a.mov"},
      {"-f 3g2 -vcodec h264 -acodec aac -ar 8000 -ac 1", "/o/a.3g2",
       "-map [v] -map [a] -f 3g2 -c:v libx264 -profile:v baseline -pix_fmt yuv420p -c:a aac "
       "-ar 8000 -ac 1 file:/o/a.3g2"},
      {"-f psp -vcodec h264 -acodec aac", "/o/a.mp4",
       "-map [v] -map [a] -f psp -c:v libx264 -profile:v main -pix_fmt yuv420p -c:a aac "
       "file:/o/a.mp4"},
      // FLV/SWF MP3 takes 11025/22050/44100 Hz only: added when silent, kept when stated.
      {"-f flv -vcodec flv", "/o/a.flv",
       "-map [v] -map [a] -f flv -c:v flv -pix_fmt yuv420p -c:a libmp3lame -ar 44100 "
       "file:/o/a.flv"},
      {"-f swf -ar 48000", "/o/a.swf",
       "-map [v] -map [a] -f swf -c:v flv -pix_fmt yuv420p -c:a libmp3lame -ar 48000 "
       "file:/o/a.swf"},
      // Audio extraction: only the audio is mapped.
      {"-f mp3 -acodec mp3 -ab 128 -ar 44100 -ac 2", "/o/a.mp3",
       "-map [a] -f mp3 -c:a libmp3lame -b:a 128k -ar 44100 -ac 2 file:/o/a.mp3"},
      {"-f mp2 -acodec mp2", "/o/a.mp2", "-map [a] -f mp2 -c:a mp2 file:/o/a.mp2"},
      {"-f ogg -acodec vorbis -ab 128", "/o/a.ogg",
       "-map [a] -f ogg -c:a libvorbis -b:a 128k file:/o/a.ogg"},
      {"-f mp4 -acodec aac -ab 128", "/o/a.m4a",
       "-map [a] -f mp4 -c:a aac -b:a 128k file:/o/a.m4a"},
      {"-f ac3 -acodec ac3", "/o/a.ac3", "-map [a] -f ac3 -c:a ac3 file:/o/a.ac3"},
      {"-f flac -acodec flac", "/o/a.flac", "-map [a] -f flac -c:a flac file:/o/a.flac"},
      {"-f mmf -acodec mmf", "/o/a.mmf",
       "-map [a] -f mmf -c:a adpcm_yamaha -ar 44100 -ac 1 file:/o/a.mmf"},
      {"-f mmf -acodec mmf -ac 2", "/o/a.mmf",
       "-map [a] -f mmf -c:a adpcm_yamaha -ar 44100 -ac 2 file:/o/a.mmf"},
      {"-f wav -acodec pcm_s8", "/o/a.wav", "-map [a] -f wav -c:a pcm_u8 file:/o/a.wav"},
      {"-f wav -acodec pcm_s24le", "/o/a.wav", "-map [a] -f wav -c:a pcm_s24le file:/o/a.wav"},
      {"-ab 128", "/o/a.wav", "-map [a] -b:a 128k file:/o/a.wav"},
      // Names are passed as files, whatever they hold.
      {"-f mp3 -acodec mp3", "/o/-x, y:[1]'.mp3",
       "-map [a] -f mp3 -c:a libmp3lame file:/o/-x, y:[1]'.mp3"},
  };
  // Every row must match its output options exactly. No row may use the PCM pipe or a mux run,
  // since only AMR uses those.
  for (const Row& row : rows) {
    FfmpegRun run;
    std::string error;
    ASSERT_TRUE(Build(row.legacy, row.target, Plan(), run, error)) << row.legacy << ": " << error;
    EXPECT_EQ(OutputOptions(run), row.expected) << row.legacy;
    EXPECT_FALSE(run.pcm_on_stdout);
    EXPECT_TRUE(run.mux_args.empty());
    // A row counts as audio-only when its expected options start with "-map [a]". Its graph then
    // gains "[v]nullsink", so the unused video pad still ends somewhere.
    const bool audio_only = std::string(row.expected).rfind("-map [a]", 0) == 0;
    EXPECT_EQ(run.filter_graph, audio_only ? "G;[v]nullsink" : "G") << row.legacy;
  }
}

// The formats added after the first twelve: today's encoders with a
// constant quality, a speed and 10 bits; the source's colour description.
TEST(FfmpegArguments, TodaysEncodersTakeQualitySpeedAndBitDepth) {
  // The SDR colour description copied from the clip fields set below. Every row expects it after
  // the video options.
  const char kSdr[] = " -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv";
  struct Row {
    const char* legacy;
    const char* target;
    std::string expected;
  };
  // hevc becomes libx265 with x265 log-level params and the hvc1 tag. -depth 10 selects
  // yuv420p10le. av1's "-preset medium" becomes libsvtav1's numeric 7. A crf of 60 is capped at
  // 51. vp9 gets -b:v 0, and "fast" becomes "-deadline good" with "-cpu-used 4". Opus forces 48000
  // Hz even when 44100 is stated.
  const Row rows[] = {
      {"-f mp4 -vcodec hevc -acodec aac -ab 160 -crf 24 -preset slow -depth 10", "/o/a.mp4",
       std::string("-map [v] -map [a] -f mp4 -c:v libx265 -pix_fmt yuv420p10le -crf 24 "
                   "-preset slow -x265-params log-level=error -tag:v hvc1") +
           kSdr + " -c:a aac -b:a 160k file:/o/a.mp4"},
      {"-f matroska -vcodec av1 -acodec flac -crf 30 -preset medium -depth 10", "/o/a.mkv",
       std::string("-map [v] -map [a] -f matroska -c:v libsvtav1 -pix_fmt yuv420p10le -crf 30 "
                   "-preset 7") +
           kSdr + " -c:a flac file:/o/a.mkv"},
      // x265 takes rate factors up to 51.
      {"-f matroska -vcodec hevc -acodec opus -crf 60 -depth 8", "/o/a.mkv",
       std::string("-map [v] -map [a] -f matroska -c:v libx265 -pix_fmt yuv420p -crf 51 "
                   "-x265-params log-level=error") +
           kSdr + " -c:a libopus -ar 48000 file:/o/a.mkv"},
      // VP9 takes the rate factor as a quality only with an open bit rate.
      {"-f webm -vcodec vp9 -acodec opus -ab 128 -ar 44100 -crf 33 -preset fast -depth 8",
       "/o/a.webm",
       std::string("-map [v] -map [a] -f webm -c:v libvpx-vp9 -pix_fmt yuv420p -crf 33 -b:v 0 "
                   "-deadline good -row-mt 1 -cpu-used 4") +
           kSdr + " -c:a libopus -b:a 128k -ar 48000 file:/o/a.webm"},
      // H.264 writes 8 bits; the average bit rate leaves the quality out.
      {"-f matroska -vcodec h264 -acodec ac3 -b 3000 -preset veryfast -depth 8", "/o/a.mkv",
       std::string("-map [v] -map [a] -f matroska -c:v libx264 -pix_fmt yuv420p -b:v 3000k "
                   "-preset veryfast") +
           kSdr + " -c:a ac3 file:/o/a.mkv"},
  };
  for (const Row& row : rows) {
    avs::FfmpegPlan plan = Plan();
    plan.clip.color_primaries = "bt709";
    plan.clip.color_transfer = "bt709";
    plan.clip.color_space = "bt709";
    plan.clip.color_range = "tv";
    FfmpegRun run;
    std::string error;
    ASSERT_TRUE(Build(row.legacy, row.target, plan, run, error)) << row.legacy << ": " << error;
    EXPECT_EQ(OutputOptions(run), row.expected) << row.legacy;
    EXPECT_EQ(run.filter_graph, "G") << row.legacy;
  }
}

// A 10-bit BT.2020 PQ source: the output keeps it only when it can hold 10 bits.
TEST(FfmpegArguments, HdrSourceIsToneMappedOnlyFor8BitOutput) {
  avs::FfmpegPlan plan = Plan();
  plan.clip.bit_depth = 10;
  plan.clip.color_primaries = "bt2020";
  plan.clip.color_transfer = "smpte2084";
  plan.clip.color_space = "bt2020nc";
  FfmpegRun run;
  std::string error;
  // 10 bits keep the picture and its description as they are.
  ASSERT_TRUE(Build("-f matroska -vcodec hevc -acodec opus -crf 24 -depth 10", "/o/a.mkv", plan,
                    run, error));
  EXPECT_EQ(run.filter_graph, "G");
  std::string options = OutputOptions(run);
  EXPECT_NE(options.find("-map [v] "), std::string::npos) << options;
  EXPECT_NE(options.find("-pix_fmt yuv420p10le"), std::string::npos) << options;
  EXPECT_NE(options.find("-color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc"),
            std::string::npos)
      << options;
  // The clip's colour range is left unset here, so no -color_range is written.
  EXPECT_EQ(options.find("-color_range"), std::string::npos) << options;  // not known

  // 8 bits, or a codec that writes 8 bits only: tone-mapped and described as BT.709.
  for (const char* legacy : {"-f matroska -vcodec hevc -acodec opus -crf 24 -depth 8",
                             "-f matroska -vcodec h264 -acodec opus -crf 24 -depth 10"}) {
    ASSERT_TRUE(Build(legacy, "/o/a.mkv", plan, run, error));
    // For 8-bit output the graph gains a chain from [v] that starts with zscale to linear light
    // and uses a hable tonemap. The output then maps [vsdr] instead of [v].
    EXPECT_EQ(run.filter_graph.rfind("G;[v]zscale=t=linear", 0), 0u) << run.filter_graph;
    EXPECT_NE(run.filter_graph.find("tonemap=tonemap=hable"), std::string::npos);
    options = OutputOptions(run);
    EXPECT_NE(options.find("-map [vsdr] "), std::string::npos) << options;
    // The trailing space tells yuv420p apart from yuv420p10le.
    EXPECT_NE(options.find("-pix_fmt yuv420p "), std::string::npos) << options;
    EXPECT_NE(options.find("-color_primaries bt709 -color_trc bt709"), std::string::npos)
        << options;
  }

  // The first twelve formats name no bit depth: their lines stay as they were.
  ASSERT_TRUE(Build("-f mp4 -vcodec h264 -acodec aac", "/o/a.mp4", plan, run, error));
  // Without -depth even an HDR source gets no tone mapping and no colour options.
  EXPECT_EQ(run.filter_graph, "G");
  EXPECT_EQ(OutputOptions(run),
            "-map [v] -map [a] -f mp4 -c:v libx264 -pix_fmt yuv420p -c:a aac file:/o/a.mp4");
}

TEST(FfmpegArguments, SurroundOpusIsWrittenInAnOrderOpusTakes) {
  avs::FfmpegPlan plan = Plan();
  plan.clip.channels = 6;
  FfmpegRun run;
  std::string error;
  ASSERT_TRUE(Build("-f matroska -vcodec vp9 -acodec opus -depth 8", "/o/a.mkv", plan, run, error));
  // Six channels with Opus pass through an aformat that limits them to the listed layouts into
  // [aopus], which is mapped instead of [a].
  EXPECT_EQ(run.filter_graph,
            "G;[a]aformat=channel_layouts=mono|stereo|3.0|quad|5.0|5.1|6.1|7.1[aopus]");
  EXPECT_NE(OutputOptions(run).find("-map [v] -map [aopus] "), std::string::npos);
  // Other codecs take the source's layout.
  ASSERT_TRUE(Build("-f matroska -vcodec vp9 -acodec ac3 -depth 8", "/o/a.mkv", plan, run, error));
  EXPECT_EQ(run.filter_graph, "G");
}

// The sources' tags and chapters reach the output through a metadata file,
// the input after the script's; nothing else of the sources' is carried.
TEST(FfmpegArguments, SourcesMetadataComesFromAFileOfItsOwn) {
  // The logo is a second input, so the ffmetadata file becomes input 2. That is why the line holds
  // -map_metadata 2 and -map_chapters 2.
  avs::FfmpegPlan plan = Plan();
  plan.input_args = {"-i", "file:/src/a.mp4", "-loop", "1", "-i", "file:/src/logo.png"};
  plan.metadata.from_sources = true;
  plan.metadata.tags = {{"major_brand", "isom"},
                        {"title", "Trip = fun; #1\\2\nend"},
                        {"creation_time", "2021-05-04T10:20:30.000000Z"},
                        {"ENCODER", "Lavf"}};
  plan.metadata.audio_language = "deu";
  plan.metadata.chapters = {{0, 2.0004, "One"}, {2.0004, 5.5, ""}};
  RunSetup setup = TestSetup();
  setup.metadata_file = "/tmp/t/metadata.txt";
  std::vector<std::string> args = Tokens("-i /p/ds.avs -f matroska -vcodec h264 -acodec aac");
  args.push_back("/o/a.mkv");
  LegacyCommand command;
  std::string error;
  ASSERT_TRUE(ParseLegacyCommandLine(args, command, error));
  FfmpegRun run;
  ASSERT_TRUE(BuildFfmpegRun(command, plan, setup, run, error)) << error;
  EXPECT_EQ(Join(run.encode_args),
            "/usr/bin/ffmpeg -nostdin -hide_banner -y -loglevel error -stats -i file:/src/a.mp4 "
            "-loop 1 -i file:/src/logo.png -f ffmetadata -i file:/tmp/t/metadata.txt "
            "-filter_complex_script /tmp/t/graph.txt -map [v] -map [a] -f matroska -c:v libx264 "
            "-pix_fmt yuv420p -c:a aac -map_metadata 2 -map_chapters 2 -metadata:s:a:0 "
            "language=deu file:/o/a.mkv");
  // major_brand and ENCODER are left out. '=', ';', '#', '\' and newline in values are escaped
  // with a backslash. Chapter times become milliseconds: 2.0004 s becomes 2000, and 5.5 s becomes
  // 5500. A chapter without a title gets no title line.
  EXPECT_EQ(run.metadata_text,
            ";FFMETADATA1\n"
            "title=Trip \\= fun\\; \\#1\\\\2\\\nend\n"
            "creation_time=2021-05-04T10:20:30.000000Z\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\ntitle=One\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=5500\n");

  // Without a source nothing is carried, and nothing is added.
  plan.metadata = {};
  // With an empty metadata part the run adds no ffmetadata input, no map options and no language
  // tag, even though setup still names a metadata file.
  ASSERT_TRUE(BuildFfmpegRun(command, plan, setup, run, error));
  EXPECT_EQ(run.metadata_text, "");
  EXPECT_EQ(Join(run.encode_args).find("metadata"), std::string::npos);
}

TEST(FfmpegArguments, AddsWhatTheClipNeedsWhereTheLineIsSilent) {
  struct Row {
    int fps_num, fps_den, width, height, rate, channels;
    const char* legacy;
    const char* present;  // expected in the output options, or "" for none
    const char* absent;   // must not appear, or ""
  };
  // 15 or 12 fps in MPEG-1/VOB gets 24000/1001, while 30000/1001 and a stated -r 15 are kept.
  // 1280x720 for DVD gets 16:9 unless an aspect is stated. MP3 from 96 kHz 6 channels gets 48000
  // Hz stereo, AC-3 from 22050 Hz gets 32000, FLV from 32000 Hz gets 22050, and MP2 at 44100 mono
  // needs nothing.
  const Row rows[] = {
      {15, 1, 160, 120, 48000, 2, "-f mpeg", "-r 24000/1001", ""},
      {12, 1, 160, 120, 48000, 2, "-f vob", "-r 24000/1001", ""},
      {30000, 1001, 160, 120, 48000, 2, "-f mpeg", "", "-r "},
      {15, 1, 160, 120, 48000, 2, "-f mpeg -r 15", "-r 15", "1001"},  // stated: kept
      {25, 1, 1280, 720, 48000, 2, "-target pal-dvd", "-aspect 16:9", ""},
      {25, 1, 1280, 720, 48000, 2, "-target pal-vcd -aspect 4:3", "-aspect 4:3", "16:9"},
      {25, 1, 160, 120, 96000, 6, "-f mp3 -acodec mp3", "-ar 48000 -ac 2", ""},
      {25, 1, 160, 120, 22050, 2, "-f ac3 -acodec ac3", "-ar 32000", ""},
      {25, 1, 160, 120, 44100, 1, "-f mp2 -acodec mp2", "", "-a"},
      {25, 1, 160, 120, 32000, 2, "-f flv -vcodec flv", "-ar 22050", ""},
  };
  for (const Row& row : rows) {
    avs::FfmpegPlan plan = Plan();
    plan.clip.fps_num = row.fps_num;
    plan.clip.fps_den = row.fps_den;
    plan.clip.width = row.width;
    plan.clip.height = row.height;
    plan.clip.sample_rate = row.rate;
    plan.clip.channels = row.channels;
    FfmpegRun run;
    std::string error;
    // The target name is fixed; the format comes only from -f or -target in the row.
    ASSERT_TRUE(Build(row.legacy, "/o/x.out", plan, run, error)) << error;
    const std::string options = OutputOptions(run);
    // An empty string skips the check; *row.present tests its first character.
    if (*row.present) {
      EXPECT_NE(options.find(row.present), std::string::npos) << options;
    }
    if (*row.absent) {
      EXPECT_EQ(options.find(row.absent), std::string::npos) << options;
    }
  }
}

TEST(FfmpegArguments, ClipWithoutAudio) {
  avs::FfmpegPlan plan = Plan();
  plan.audio_pad.clear();
  plan.clip.has_audio = false;
  FfmpegRun run;
  std::string error;
  ASSERT_TRUE(Build("-f mp4 -vcodec h264 -acodec aac -ab 128", "/o/a.mp4", plan, run, error));
  // With no audio pad only [v] is mapped, and the stated -acodec and -ab are dropped.
  EXPECT_EQ(OutputOptions(run), "-map [v] -f mp4 -c:v libx264 -pix_fmt yuv420p file:/o/a.mp4");
  // AMR without audio is a plain video encode.
  ASSERT_TRUE(Build("-f 3gp -vcodec h264 -acodec amr_nb", "/o/a.3gp", plan, run, error));
  // AMR asked for on a clip without audio uses neither the PCM pipe nor a mux run.
  EXPECT_FALSE(run.pcm_on_stdout);
  EXPECT_TRUE(run.mux_args.empty());

  // An audio-only format on a clip without audio fails, with an error that says "no audio".
  EXPECT_FALSE(Build("-f mp3 -acodec mp3", "/o/a.mp3", plan, run, error));
  EXPECT_NE(error.find("no audio"), std::string::npos) << error;
}

TEST(FfmpegArguments, AmrGoesThroughThePcmPipeAndAMuxRun) {
  FfmpegRun run;
  std::string error;
  ASSERT_TRUE(Build("-f 3gp -vcodec h264 -acodec amr_nb -b 200 -ab 12 -ar 8000 -ac 2", "/o/a.3gp",
                    Plan(), run, error))
      << error;
  // The video is encoded to the temporary video.3gp. The audio goes to pipe:1 as 8000 Hz mono
  // s16le PCM for the front to encode into audio.amr; the stated -ac 2 becomes -ac 1. -ab 12
  // selects the 12200 mode.
  EXPECT_EQ(OutputOptions(run),
            "-map [v] -f 3gp -c:v libx264 -profile:v baseline -pix_fmt yuv420p -b:v 200k "
            "file:/tmp/t/video.3gp -map [a] -c:a pcm_s16le -ar 8000 -ac 1 -f s16le pipe:1");
  EXPECT_TRUE(run.pcm_on_stdout);
  EXPECT_EQ(run.amr.kind, AmrKind::kNarrowband);
  EXPECT_EQ(run.amr.bitrate_bps, 12200);
  EXPECT_EQ(run.amr_file, "/tmp/t/audio.amr");
  // The mux run copies the video from input 0 and the audio from input 1 into the target without
  // re-encoding, with -nostats instead of -stats.
  EXPECT_EQ(Join(run.mux_args),
            "/usr/bin/ffmpeg -nostdin -hide_banner -y -loglevel error -nostats "
            "-i file:/tmp/t/video.3gp -i file:/tmp/t/audio.amr -map 0:v -map 1:a -c copy -f 3gp "
            "file:/o/a.3gp");
  // -ac 2 cannot be honoured by the codec: said, not hidden.
  ASSERT_EQ(run.notes.size(), 1u);
  EXPECT_NE(run.notes[0].find("8000 Hz mono"), std::string::npos);

  // A rate far from every mode is noted too; the wideband codec runs at 16 kHz.
  ASSERT_TRUE(Build("-f 3g2 -vcodec h264 -acodec amr_wb -ab 128", "/o/a.3g2", Plan(), run, error));
  // -ab 128 lies above every wideband mode, so the highest, 23850, is taken. The note quotes it as
  // 23.85.
  EXPECT_EQ(run.amr.sample_rate, 16000);
  EXPECT_EQ(run.amr.bitrate_bps, 23850);
  ASSERT_EQ(run.notes.size(), 1u);
  EXPECT_NE(run.notes[0].find("23.85"), std::string::npos) << run.notes[0];

  // Audio-only AMR is written by the front itself.
  ASSERT_TRUE(Build("-acodec amr_nb", "/o/a.amr", Plan(), run, error));
  // For an .amr target with only -acodec, the front writes the target itself. No mux is needed,
  // and the video pad is sent to nullsink.
  EXPECT_EQ(run.amr_file, "/o/a.amr");
  EXPECT_TRUE(run.mux_args.empty());
  EXPECT_EQ(run.filter_graph, "G;[v]nullsink");
}

}  // namespace
}  // namespace qs::encoder
