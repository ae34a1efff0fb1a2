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

  bool HoldSleepInhibitor(const std::string& who, const std::string& why,
                          std::string* error) override {
    if (!inhibit_available) {
      if (error) *error = "no inhibitor in the fake";
      return false;
    }
    inhibitor_held = true;
    inhibitor_who = who;
    inhibitor_why = why;
    return true;
  }
  void ReleaseSleepInhibitor() override { inhibitor_held = false; }

  std::vector<PowerOperation> requests;
  bool inhibit_available = true;  // false: as where logind cannot be reached
  bool inhibitor_held = false;
  std::string inhibitor_who;
  std::string inhibitor_why;

 private:
  std::FILE* print_to_;
  bool succeed_;
};

}  // namespace qs
