// One QApplication for the whole test program (offscreen platform); added to
// every Qt test program that asks for it (vusk_test ... QTAPP).
#include "platform/Painting.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The framework's palette call, weak so that programs without the framework
// (the platform's tests) link too; there it stays null and Qt's palette holds.
[[gnu::weak]] void ApplySysColorsToPalette();

namespace {

class QtEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        DisableHighDpiScaling(); // as every program's main does
        static int argc = 1;
        static char name[] = "vusk_test";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
        if (ApplySysColorsToPalette) ApplySysColorsToPalette(); // as every program's main does
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

  private:
    QApplication* m_app = nullptr;
};

[[maybe_unused]] testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
