// The conversion on screen: the Start/Stop button, the status-bar gauge, the
// rate panel, the log, and the preview panels while a job runs. Everything
// comes from the engine's signals and its typed progress; entry states and
// target names reach the list through the file list model.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "app/artwork.h"
#include "app/main_form.h"
#include "app/path_text.h"
#include "app/preview_area.h"

namespace qs {

void TMainForm::ConnectEngine() {
  ConversionEngine* engine = engine_.get();
  connect(engine, &ConversionEngine::progressChanged, this, &TMainForm::ShowProgress);
  connect(engine, &ConversionEngine::logLine, Memo1_, &QPlainTextEdit::appendPlainText);
  connect(engine, &ConversionEngine::currentPresetChanged, this,
          [this](const PresetPtr& preset) { current_preset_ = preset; });
  connect(engine, &ConversionEngine::jobStarted, this, [this](const JobPlan& plan) {
    converting_source_ = PathToQString(plan.job.source_file);
  });
  // The re-encoding component shows no preview: the picture stands in.
  connect(engine, &ConversionEngine::reencodingStarted, preview_, &PreviewArea::ShowPicture);
  connect(engine, &ConversionEngine::queueEnded, this, [this] {
    converting_source_.clear();
    preview_->ShowPanels();
  });
}

bool TMainForm::converting() const {
  return engine_->progress().state != QueueState::kIdle;
}

void TMainForm::ShowProgress(const QueueProgress& progress) {
  if (!start_waits_for_analyses_) ShowStartStop(StartStopCommand(progress));
  // The percentage may pass 100 (a frame count that was too low); the gauge
  // shows a full bar then.
  const int gauge = static_cast<int>(std::clamp<std::int64_t>(progress.percent, 0, 100));
  if (pbProgress_->value() != gauge) {
    pbProgress_->setValue(gauge);
    pbProgress_->repaint();
  }
  lbProgressframes_->setText(QString::fromStdString(RatePanelText(progress)));
  if (progress.state == QueueState::kIdle) {
    converting_source_.clear();
    ApplySimultaneousConversions();
  }
}

void TMainForm::btStartClick() {
  if (start_waits_for_analyses_) {
    // Stop before the queue began: it never begins.
    start_waits_for_analyses_ = false;
    ShowStartStop(QueueCommand::kStart);
    return;
  }
  if (StartStopCommand(engine_->progress()) == QueueCommand::kStop) {
    engine_->Stop();
    preview_->ShowPicture();
    return;
  }
  // The conversion uses the preset the box shows, whichever one the preset
  // editor showed last; with none chosen nothing starts.
  if (!PresetShownInBox()) {
    lbStatusHint_->setText(kChoosePresetFirst);
    cbJobConvPresets_->setFocus();
    return;
  }
  if (list_.AnalysesPending()) {
    // The jobs need the frame counts of files still being analysed; the
    // queue starts when they are in, and the window goes on meanwhile.
    start_waits_for_analyses_ = true;
    ShowStartStop(QueueCommand::kStop);
    return;
  }
  StartQueue();
}

void TMainForm::StartQueue() {
  if (lbStatusHint_->text() == kChoosePresetFirst) lbStatusHint_->clear();
  const bool was_running = engine_->progress().state == QueueState::kRunning;
  const PresetPtr preset = PresetShownInBox();
  if (!preset) return;
  current_preset_ = preset;
  ApplySimultaneousConversions();
  engine_->Start(current_preset_);
  // A new conversion starts with an empty log.
  if (!was_running && engine_->progress().state == QueueState::kRunning) Memo1_->clear();
}

void TMainForm::StartWhenAnalysed() {
  if (!start_waits_for_analyses_ || list_.AnalysesPending()) return;
  start_waits_for_analyses_ = false;
  ShowStartStop(QueueCommand::kStart);
  StartQueue();
}

void TMainForm::ShowStartStop(QueueCommand command) {
  if (start_stop_shown_ == command) return;
  start_stop_shown_ = command;
  btStart_->setText(QString::fromStdString(ButtonCaption(command)));
  btStart_->setIcon(
      ToolbarIcon(command == QueueCommand::kStart ? ToolbarImage::kStart : ToolbarImage::kStop));
}

void TMainForm::actShowLogExecute() {
  // Ctrl+Alt+L shows the log over the list and hides it again.
  Memo1_->setVisible(!Memo1_->isVisible());
  if (Memo1_->isVisible()) Memo1_->raise();
}

}  // namespace qs
