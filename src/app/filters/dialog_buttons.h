// The OK and Cancel pair that closes every modification window.
#pragma once

class QBoxLayout;
class QDialog;

namespace qs {

// Appends "OK" (the default button, accepts) and "Cancel" (rejects) to `row`.
void AddOkCancelButtons(QDialog* dialog, QBoxLayout* row);

}  // namespace qs
