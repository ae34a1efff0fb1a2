// The preset editor's pages, one per output format, built from the
// output-format table's item lists and initial values, and how each page
// shows a preset's record and takes it back.
//
// Pages that edit a cl_FFMpeg_Profile share one description (ProfilePage);
// a control the page does not have is null. The WMV and DVD pages have
// their own.
//
// Threads: main thread only.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "app/preset_controls.h"
#include "presets/preset_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;
class QWidget;

namespace qs {

struct ProfilePage {
  OutputFormatCode code = OutputFormatCode::kAvi;
  QWidget* page = nullptr;
  QComboBox* video_codec = nullptr;
  QComboBox* audio_codec = nullptr;
  SizeControls size;
  QLineEdit* video_bitrate_edit = nullptr;
  QComboBox* video_bitrate_combo = nullptr;  // PSP and iPod
  QComboBox* framerate = nullptr;
  QComboBox* aspect = nullptr;
  QComboBox* audio_bitrate_combo = nullptr;
  QLineEdit* audio_bitrate_edit = nullptr;  // audio extraction
  QComboBox* samplerate = nullptr;
  QComboBox* channels = nullptr;
  QComboBox* bits_per_sample = nullptr;   // AVI
  QPushButton* video_settings = nullptr;  // AVI: the compressors' "..." buttons
  QPushButton* audio_settings = nullptr;
};

struct WmvPage {
  QWidget* page = nullptr;
  QRadioButton* profile = nullptr;
  QComboBox* profiles = nullptr;
  QRadioButton* external = nullptr;
  QLineEdit* external_file = nullptr;
  QToolButton* browse = nullptr;
  QRadioButton* custom = nullptr;
  SizeControls size;
  QSlider* quality = nullptr;
  QLabel* quality_value = nullptr;
  QLineEdit* video_bitrate = nullptr;
  QLineEdit* audio_bitrate = nullptr;
  QComboBox* channels = nullptr;
};

struct DvdPage {
  QWidget* page = nullptr;
  QRadioButton* dvd = nullptr;
  QRadioButton* vcd = nullptr;
  QRadioButton* svcd = nullptr;
  QRadioButton* pal = nullptr;
  QRadioButton* ntsc = nullptr;
};

// Builders; each returns its controls, owned by the page widget, whose
// parent is `parent`. The AVI page's compressor combos are filled from
// `video_compressors` and `audio_compressors`.
ProfilePage BuildAviPage(const std::vector<std::string>& video_compressors,
                         const std::vector<std::string>& audio_compressors, QWidget* parent);
// MPEG 1/2, MPEG 4, Real Media, QuickTime, 3GP, PSP and iPod.
ProfilePage BuildMpegLikePage(OutputFormatCode code, QWidget* parent);
ProfilePage BuildFlashPage(QWidget* parent);
ProfilePage BuildAudioPage(QWidget* parent);
WmvPage BuildWmvPage(const std::vector<std::string>& profile_names, QWidget* parent);
DvdPage BuildDvdPage(QWidget* parent);

void ShowProfile(const ProfilePage& page, const cl_FFMpeg_Profile& record);
void TakeProfile(const ProfilePage& page, cl_FFMpeg_Profile& record);

void ShowWmv(const WmvPage& page, const cl_WMV& record);
void TakeWmv(const WmvPage& page, cl_WMV& record);
// Enables the controls of the chosen option (profile, external file, custom).
void WmvOptionChanged(const WmvPage& page);

void ShowDvd(const DvdPage& page, const cl_FFMpeg_Profile& record);
void TakeDvd(const DvdPage& page, cl_FFMpeg_Profile& record);

}  // namespace qs
