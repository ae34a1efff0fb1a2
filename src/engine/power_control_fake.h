// A PowerControl that only records (and optionally prints) what it was
// asked to do. For tests and for the command-line tool's QS_FAKE_POWER=1.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/power_control.h"

namespace qs {

class FakePowerControl : public PowerControl {
 public:
  // `print_to`: where each request is announced ("power action: Shutdown"),
  // or null for silence. `succeed`: what Perform reports.
  explicit FakePowerControl(std::FILE* print_to = nullptr, bool succeed = true)
      : print_to_(print_to), succeed_(succeed) {}

  bool Perform(PowerOperation operation, std::string* error) override {
    requests.push_back(operation);
    if (print_to_) {
      std::fprintf(print_to_, "power action: %s (fake, nothing done)\n",
                   PowerOperationName(operation).c_str());
      std::fflush(print_to_);
    }
    if (!succeed_ && error) *error = "refused by the fake";
    return succeed_;
  }

  std::vector<PowerOperation> requests;

 private:
  std::FILE* print_to_;
  bool succeed_;
};

}  // namespace qs
