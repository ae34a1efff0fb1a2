/*
 * Builds the OK/Cancel pair for a dialog: both buttons are owned by the dialog, added to the given
 * row in that order, and wired to accept and reject.
 */
#include "app/filters/dialog_buttons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace qs {

void AddOkCancelButtons(QDialog* dialog, QBoxLayout* row) {
  auto* ok = new QPushButton("OK", dialog);
  ok->setObjectName("btOK");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", dialog);
  cancel->setObjectName("btCancel");
  row->addWidget(ok);
  row->addWidget(cancel);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

}  // namespace qs
