// The conversion on screen: the Start/Stop button, the status-bar gauge, the
// rate panel, the log, and the preview panels while a job runs. Everything
// comes from the engine's signals; entry states and target names reach the
// list through the file list model.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "app/artwork.h"
#include "app/main_form.h"
#include "app/preview_area.h"

namespace qs {

void TMainForm::ConnectEngine() {
  ConversionEngine* engine = engine_.get();
  connect(engine, &ConversionEngine::buttonCaptionChanged, this, &TMainForm::ShowButtonCaption);
  connect(engine, &ConversionEngine::gaugeChanged, this, &TMainForm::ShowGauge);
  connect(engine, &ConversionEngine::rateTextChanged, lbProgressframes_, &QLabel::setText);
  connect(engine, &ConversionEngine::logLine, Memo1_, &QPlainTextEdit::appendPlainText);
  connect(engine, &ConversionEngine::currentPresetChanged, this,
          [this](const PresetPtr& preset) { current_preset_ = preset; });
  connect(engine, &ConversionEngine::jobStarted, this,
          [this](const QString& source) { converting_source_ = source; });
  connect(engine, &ConversionEngine::previewScreenHidden, preview_, &PreviewArea::ShowPicture);
  connect(engine, &ConversionEngine::previewPanelsShown, this, [this] {
    converting_source_.clear();
    preview_->ShowPanels();
  });
}

void TMainForm::btStartClick() {
  const bool was_idle = !engine_->busy();
  engine_->StartOrStop(current_preset_);
  if (was_idle && engine_->busy()) {
    // A new conversion starts with an empty log.
    Memo1_->clear();
  } else if (!was_idle) {
    preview_->ShowPicture();
  }
}

void TMainForm::ShowButtonCaption(const QString& caption) {
  btStart_->setText(caption);
  btStart_->setIcon(ToolbarIcon(caption == "Start" ? ToolbarImage::kStart : ToolbarImage::kStop));
  if (caption == "Start") converting_source_.clear();
}

void TMainForm::ShowGauge(int percent) {
  // The percentage may pass 100 (a frame count that was too low); the gauge
  // shows a full bar then.
  pbProgress_->setValue(std::clamp(percent, 0, 100));
  pbProgress_->repaint();
}

void TMainForm::actShowLogExecute() {
  // Once shown, the log stays until the program ends.
  Memo1_->show();
  Memo1_->raise();
}

}  // namespace qs
