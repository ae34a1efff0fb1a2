// The preset editor's pages, one per output format, built from the
// output-format table's item lists and initial values, and how each page
// shows a preset's record and takes it back.
//
// Pages that edit a cl_FFMpeg_Profile are built by one builder from the
// table's controls of their format; the WMV and DVD pages, with their radio
// buttons, have their own builders and take their lists from the table too.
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

// One control of a profile page as the table describes it, with its
// widgets.
struct PageControl {
  const EditorControl* row = nullptr;
  QComboBox* combo = nullptr;  // combos, and the size combo (also in `size`)
  QLineEdit* edit = nullptr;   // whole-number edits
  SizeControls size;
  QPushButton* settings = nullptr;  // a compressor's "..." button
};

// A page that edits a cl_FFMpeg_Profile, built from the format table's
// controls for the format.
struct ProfilePage {
  OutputFormatCode code = OutputFormatCode::kAvi;
  QWidget* page = nullptr;
  std::vector<PageControl> controls;

  // The control that edits `field`, or null.
  const PageControl* Find(EditorField field) const;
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

// The installed compressors an AVI page offers.
struct CompressorNames {
  std::vector<std::string> video;
  std::vector<std::string> audio;
};

// Builders; each returns its controls, owned by the page widget, whose
// parent is `parent`. A page's compressor combos are filled from
// `compressors`.
ProfilePage BuildProfilePage(const OutputFormat& format, const CompressorNames& compressors,
                             QWidget* parent);
WmvPage BuildWmvPage(const std::vector<std::string>& profile_names, QWidget* parent);
DvdPage BuildDvdPage(QWidget* parent);

// Enables the controls that apply to the choices shown: the quality with the
// constant-quality mode, the video bit rate otherwise, the bit depth with a
// codec that may write 10 bits. Pages without these choices are untouched.
void EnableApplicable(const ProfilePage& page);

void ShowProfile(const ProfilePage& page, const cl_FFMpeg_Profile& record);
void TakeProfile(const ProfilePage& page, cl_FFMpeg_Profile& record);

void ShowWmv(const WmvPage& page, const cl_WMV& record);
void TakeWmv(const WmvPage& page, cl_WMV& record);
// Enables the controls of the chosen option (profile, external file, custom).
void WmvOptionChanged(const WmvPage& page);

void ShowDvd(const DvdPage& page, const cl_FFMpeg_Profile& record);
void TakeDvd(const DvdPage& page, cl_FFMpeg_Profile& record);

}  // namespace qs
