// The windows that set a modification's values, behind one interface so the
// window's commands can be driven by tests without modal dialogs.
//
// Each call takes a member by value and gives the confirmed member back (its
// values set and its description composed), or nothing on Cancel. The
// windows never touch a file's list.
#pragma once

#include <QPointer>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "filters/filter.h"

class QDialog;
class QWidget;

namespace qs {

// What the Edit and logo windows need of the file they change.
struct EditSource {
  std::string file_name;
  std::int64_t frame_count = 0;
  // The file's edit, if it has one: the logo window's preview crops by it.
  std::optional<cl_Filter> edit = std::nullopt;
};

class ModificationDialogs {
 public:
  virtual ~ModificationDialogs() = default;
  // The window of `filter.kind` (a filter dialog, the logo window or the
  // Edit window; the last two show frames of `source`).
  virtual std::optional<cl_Filter> Edit(QWidget* parent, const cl_Filter& filter,
                                        const EditSource& source) = 0;
  // dlgOpenSub, opened in `folder` (the video's): the full path of an
  // existing subtitle file, or nothing.
  virtual std::optional<std::string> ChooseSubtitle(QWidget* parent, const QString& folder) = 0;
};

// The real windows: each one made on first use, parented to the window that
// asked first and kept from then on.
class QtModificationDialogs : public ModificationDialogs {
 public:
  std::optional<cl_Filter> Edit(QWidget* parent, const cl_Filter& filter,
                                const EditSource& source) override;
  std::optional<std::string> ChooseSubtitle(QWidget* parent, const QString& folder) override;

 private:
  std::map<FilterKind, QPointer<QDialog>> windows_;
};

// The name filters of the subtitle dialog, the supported types first.
QStringList SubtitleFileFilters();

}  // namespace qs
