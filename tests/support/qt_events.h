// A Qt Core application for a whole test program, so that timers run and
// events queued for the main thread are delivered, and ways to wait for them.
// Every test program that links qs_test_qt has the application
// (qt_environment.cpp registers it).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>

namespace qs::test {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = new QCoreApplication(argc_, argv_); }
  void TearDown() override { delete app_; }

 private:
  int argc_ = 1;
  char name_[16] = "qs_test";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication* app_ = nullptr;
};

// Runs the event loop until `done()` holds or `seconds` have passed; then
// lets the events already queued arrive. False on the timeout.
template <typename Done>
bool RunEventsUntil(Done done, int seconds = 60) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  QCoreApplication::processEvents();
  return true;
}

// Lets the event loop run for `ms` milliseconds.
inline void RunEventsFor(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

}  // namespace qs::test
