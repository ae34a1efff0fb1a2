// The encoder program's command line for the formats it converts (2 to 11
// and the formats added after them), built from the job's preset. The
// process gets the argument list; the text form (the one the log shows)
// keeps the classic spacing and quoting byte for byte. The added formats'
// records add, after "-ac": "-crf <quality>" in the constant-quality mode
// (which leaves "-b" out), "-preset <speed>", and "-depth <bits>" (8 for a
// codec that writes 8 bits only).
#pragma once

#include <string>
#include <vector>

#include "presets/preset_model.h"

namespace qs {

struct EncoderCommandLine {
  // Passed to the process as is: the script and the target are single
  // items, without quote characters, so no file name can change what runs.
  std::vector<std::string> argv;
  // command_line: "<encoder> -i \"<script>\" <F><V><A> -b ... \"<target>\"".
  std::string text;
};

// `encoder_path` is the program (program folder + "data/ffmpeg"),
// `script_path` the script written for the job (normally program folder +
// "ds.avs"). Nothing is validated: a codec text outside the tables gives no
// option, a number <= 0 leaves its option out.
EncoderCommandLine BuildEncoderCommandLine(const cl_Conv_Preset& preset,
                                           const std::string& target_file,
                                           const std::string& encoder_path,
                                           const std::string& script_path);

// The profile actually used for the command line: the format's record, with
// the 3GP "AMR NB"/"AMR WB" override (8000 Hz, mono) applied to the copy.
cl_FFMpeg_Profile EncoderProfile(const cl_Conv_Preset& preset);

}  // namespace qs
