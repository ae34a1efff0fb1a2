/*
 * Builds the countdown dialog around a PowerOffCountdown that does the timing. Its caption signal
 * relabels OK, its expiry becomes actNow, and its cancel closes the dialog through
 * QDialog::reject. The buttons only forward their clicks to the countdown, and ShowCountdown
 * places the dialog, shows it and starts the count.
 */
#include "app/power_off_window.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace qs {

// The OK caption starts as it reads at 30, the value ShowCountdown starts from; the countdown's
// caption signal replaces it after that.
TfrmPowerOff::TfrmPowerOff(int interval_ms, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      countdown_(interval_ms, this),
      btOK_(new QPushButton(QString::fromStdString(CountdownButtonCaption(30)), this)),
      btCancel_(new QPushButton("Cancel", this)) {
  setObjectName("frmPowerOff");
  // Application-modal through show(), not exec(), so the caller returns at once and no nested
  // event loop runs.
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(kPowerOffWidth, kPowerOffHeight);
  btOK_->setObjectName("btOK");
  btOK_->setAccessibleName("OK");
  btCancel_->setObjectName("btCancel");
  btCancel_->setAccessibleName("Cancel");
  // Enter does not cut the countdown short by accident: no default button.
  btOK_->setAutoDefault(false);
  btCancel_->setAutoDefault(false);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  row->addWidget(btOK_);
  row->addWidget(btCancel_);

  connect(&countdown_, &PowerOffCountdown::buttonCaptionChanged, btOK_, &QPushButton::setText);
  connect(&countdown_, &PowerOffCountdown::expired, this, &TfrmPowerOff::actNow);
  // Calls the base reject, not the override, which would only cancel the countdown again and never
  // close the window.
  connect(&countdown_, &PowerOffCountdown::cancelled, this, [this] { QDialog::reject(); });
  connect(btOK_, &QPushButton::clicked, &countdown_, &PowerOffCountdown::Ok);
  connect(btCancel_, &QPushButton::clicked, &countdown_, &PowerOffCountdown::Cancel);
}

void TfrmPowerOff::ShowCountdown(const QString& caption) {
  setWindowTitle(caption);
  setAccessibleName(caption);
  // Centred on the main window (or the screen without one).
  if (QWidget* owner = parentWidget()) {
    // Moves the dialog's centre onto the owner's frame centre; rect() already has the fixed size
    // set above.
    move(owner->frameGeometry().center() - rect().center());
  }
  show();
  raise();
  activateWindow();
  countdown_.Start();
}

void TfrmPowerOff::reject() {
  // Closing is left to the countdown's cancelled signal, which reaches QDialog::reject.
  countdown_.Cancel();
}

}  // namespace qs
