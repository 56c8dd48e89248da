// For GoogleTest programs of user-interface code: one QApplication for the whole program, made on
// first use and destroyed after the last test, and the leak checker told about the font
// library's caches and the web engine's objects, which live until the process ends by design.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

namespace plat::ui::test {

class QtAppEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { delete QApplication::instance(); }
};

inline QApplication &App() {
  if (auto *existing = qobject_cast<QApplication *>(QApplication::instance())) return *existing;
  static int argc = 1;
  static char name[] = "ui_tests";
  static char *argv[] = {name, nullptr};
  auto *app = new QApplication(argc, argv);
  ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
  return *app;
}

}  // namespace plat::ui::test

// Read by the leak checker at start-up (weak hook of the sanitizer runtime).
extern "C" __attribute__((weak, used)) const char *__lsan_default_suppressions() { return "leak:libfontconfig\nleak:libQt6WebEngineCore\n"; }
