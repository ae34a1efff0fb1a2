// The settings form of an AVI compressor: one control per setting the
// compressor offers (a spin box for whole numbers, a check box for on/off,
// a combo for named values, a line edit for the rest), showing the value
// set in this session or else the compressor's default. "OK" checks every
// changed value (numbers against their range, each value with its option,
// then the compressor opened with all of them) and applies them to later
// AVI jobs with this compressor until the program ends; a refused value
// keeps the form open with the reason under it. "Cancel" changes nothing.
// Nothing of it is saved.
//
// Threads: main thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "reencoder/compressor_catalog.h"

class QLabel;
class QWidget;

namespace qs {

class CompressorSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  CompressorSettingsDialog(reencoder::CompressorCatalog& catalog, reencoder::CompressorKind kind,
                           const QString& name, QWidget* parent);

  // The control of option `option`, or null.
  QWidget* ControlOf(const std::string& option) const;

  // Why the last OK was refused; empty when it was not.
  QString problem() const;

  void accept() override;

 private:
  struct Row {
    reencoder::CompressorSetting setting;
    QWidget* control = nullptr;
    std::string shown;  // the value shown when the form opened
  };
  std::string ValueOf(const Row& row) const;
  void Refuse(const Row& row, const std::string& reason);

  reencoder::CompressorCatalog& catalog_;
  reencoder::CompressorKind kind_;
  std::string name_;
  std::vector<Row> rows_;
  QLabel* lbProblem_ = nullptr;
};

}  // namespace qs
