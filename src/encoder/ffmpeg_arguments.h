// Turns a parsed legacy command line and a compiled script into the argument
// lists of the system FFmpeg.
//
// What the command line states is passed on as stated (bit rates become
// "<n>k", since the old encoder read kbit/s); old encoder names map to
// today's encoders. Where the command line is silent, what the container or
// codec needs for a valid, playable file is added: stream selection for
// audio-only outputs, a sample rate or channel count the codec accepts, a
// frame rate MPEG-1/2 accepts, 4:2:0 video, a display aspect for disc targets.
// The formats added after the first twelve bring today's encoders (x265,
// SVT-AV1, libvpx VP9, libopus) with a constant quality, a speed and 10
// bits: the picture keeps the source's colour description, and an HDR
// source written with 8 bits is tone-mapped to SDR.
// AMR has no FFmpeg encoder here: FFmpeg writes 8 kHz (16 kHz for AMR-WB)
// mono PCM to its standard output, the front encodes it, and a second FFmpeg
// run muxes the AMR stream with the video.
//
// Pure: no file is touched and nothing is run.
#pragma once

#include <string>
#include <vector>

#include "avs/script_host.h"
#include "encoder/amr_encoder.h"
#include "encoder/legacy_command_line.h"
#include "mediainfo/output_check.h"
#include "shared/program_environment.h"

namespace qs::encoder {

struct RunSetup {
  std::string ffmpeg_path = SystemFfmpegPath();
  // Where the filter graph is written for -filter_complex_script.
  std::string graph_file;
  // Where the sources' tags and chapters are written for the output, when
  // they have any (FFmpeg's metadata file form).
  std::string metadata_file;
  // A private folder for intermediate files (AMR runs).
  std::string temp_folder;
  // The file the run writes, when not the target itself (the partial file
  // that replaces the target once the run has succeeded). It must end in the
  // target's extension: FFmpeg picks the container by it.
  std::string output_path;
};

struct FfmpegRun {
  std::string filter_graph;  // the text to write to RunSetup::graph_file
  // The text to write to RunSetup::metadata_file; empty when the output
  // takes no metadata file.
  std::string metadata_text;
  std::vector<std::string> encode_args;  // argv of the encoding run (argv[0] = FFmpeg)
  // "NAME=value" for the encoding run's environment (SVT-AV1 writes its
  // settings to the console unless told otherwise).
  std::vector<std::string> encode_environment;
  // AMR: the encoding run writes s16le PCM on its standard output, which the
  // front encodes into `amr_file`.
  bool pcm_on_stdout = false;
  AmrSettings amr;
  std::string amr_file;
  // AMR with video: argv of the run that muxes the video and `amr_file` into
  // the target. Empty otherwise.
  std::vector<std::string> mux_args;
  // Lines for the user about values the codec does not allow (AMR only).
  std::vector<std::string> notes;
  // What the finished output must hold before it replaces the target.
  OutputExpectation expected;
};

// FFmpeg's metadata file form of the sources' tags and chapters: the tags
// but those that describe the source's own encoding (brands, encoder), and
// the chapters in milliseconds.
std::string MetadataFileText(const avs::ClipMetadata& metadata);

// The absolute form of `path` with the "file:" protocol, so FFmpeg reads
// every byte of the name literally (a leading dash, a colon, ...).
std::string FileUrl(const std::string& absolute_path);

// False with one line in `error` when the command cannot produce a file
// (an audio-only output from a script without audio).
//
// The output takes the sources' tags, their chapters on the clip's time line
// and the sound's language (ClipMetadata) where its container keeps them,
// and nothing else of the sources' metadata.
bool BuildFfmpegRun(const LegacyCommand& command, const avs::FfmpegPlan& plan,
                    const RunSetup& setup, FfmpegRun& run, std::string& error);

}  // namespace qs::encoder
