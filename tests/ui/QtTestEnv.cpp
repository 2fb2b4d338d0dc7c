/*
 * Creates the one guarded application in a global GoogleTest environment that registers itself
 * during static initialisation. App() may be used only between its SetUp, before the first test,
 * and its TearDown, after the last.
 */
#include "QtTestEnv.h"

#include <memory>

namespace vtl::test {

namespace {

// QApplication keeps a reference to argc and the argv pointers, so these must outlive it.
int GArgc = 1;
char GArg0[] = "test_ui";
char *GArgv[] = {GArg0, nullptr};
std::unique_ptr<vtl::ui::TGuardedApplication> GApp;

class TQtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    GApp = std::make_unique<vtl::ui::TGuardedApplication>(GArgc, GArgv);
  }
  void TearDown() override { GApp.reset(); }
};

[[maybe_unused]] testing::Environment *const GEnv = testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace

vtl::ui::TGuardedApplication &App() { return *GApp; }

}  // namespace vtl::test
