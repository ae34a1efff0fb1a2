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
  if (start_waits_for_analyses_) {
    // Stop before the queue began: it never begins.
    start_waits_for_analyses_ = false;
    ShowButtonCaption("Start");
    return;
  }
  if (engine_->busy()) {
    engine_->Stop();
    preview_->ShowPicture();
    return;
  }
  if (list_.AnalysesPending()) {
    // The jobs need the frame counts of files still being analysed; the
    // queue starts when they are in, and the window goes on meanwhile.
    start_waits_for_analyses_ = true;
    ShowButtonCaption("Stop");
    return;
  }
  StartQueue();
}

void TMainForm::StartQueue() {
  engine_->Start(current_preset_);
  // A new conversion starts with an empty log.
  if (engine_->busy()) Memo1_->clear();
}

void TMainForm::StartWhenAnalysed() {
  if (!start_waits_for_analyses_ || list_.AnalysesPending()) return;
  start_waits_for_analyses_ = false;
  ShowButtonCaption("Start");
  StartQueue();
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
