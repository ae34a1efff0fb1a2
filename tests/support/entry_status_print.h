// Test failures show an entry's status as the list shows it.
#pragma once

#include <ostream>

#include "filelist/entry_status.h"

namespace qs {

inline void PrintTo(const EntryStatus& status, std::ostream* out) {
  *out << '"' << EntryStatusText(status) << '"';
}

}  // namespace qs
