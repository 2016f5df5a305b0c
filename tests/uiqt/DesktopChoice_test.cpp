// The choice of the desktop: a display that is named but does not answer
// leaves the program on the console instead of aborting it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/ServerFixture.h"
#include "uiqt/QtTestSupport.h"
#include "ui/qt/QtToolkit.h"

namespace zorvan::ui::qt {
namespace {

using uiqt_test::ScopedEnvironment;

// No X server listens on this display number.
constexpr const char* kDeadDisplay = ":987";


TEST(DesktopChoiceTest, ReachableOnlyWhenAPlatformIsNamedOrTheDisplayAnswers) {
  ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
  {
    ScopedEnvironment platform("QT_QPA_PLATFORM", nullptr);
    ScopedEnvironment display("DISPLAY", kDeadDisplay);
    EXPECT_FALSE(DesktopReachable());
  }
  {
    ScopedEnvironment platform("QT_QPA_PLATFORM", nullptr);
    ScopedEnvironment display("DISPLAY", nullptr);
    EXPECT_FALSE(DesktopReachable());
  }
  {
    ScopedEnvironment platform("QT_QPA_PLATFORM", "offscreen");
    ScopedEnvironment display("DISPLAY", nullptr);
    EXPECT_TRUE(DesktopReachable());
  }
}

TEST(DesktopChoiceTest, ProgramWithAGoneDisplayFallsBackToTheConsole) {
  const std::vector<std::string> deadDesktop = {std::string("DISPLAY=") + kDeadDisplay, "QT_QPA_PLATFORM=",
                                                "WAYLAND_DISPLAY="};
  // Without arguments: the usage, as on a machine without a display.
  const testsupport::RunResult bare =
      testsupport::RunProgram(std::string(ZORVAN_BINARY_DIR) + "/zorvan", {}, deadDesktop);
  EXPECT_EQ(bare.exitCode, 2) << bare.err;
  EXPECT_NE(bare.err.find("/f <xmlfile>"), std::string::npos) << bare.err;

  // With arguments: the run itself, on the console.
  testsupport::TestServer server(testsupport::TestBackend::Sqlite);
  server.AddPartner("Kontorwaren Beispiel GmbH", "314159265");
  const std::string catalog = std::string(ZORVAN_SOURCE_DIR) + "/examples/sample-catalog.xml";
  const testsupport::RunResult run = server.RunZorvan({"/f", catalog, "/l", server.LogPath()}, deadDesktop);
  EXPECT_EQ(run.exitCode, 0) << run.err << run.log;
  EXPECT_EQ(run.err, "") << "a clean run on the console writes nothing to standard error";
}

}  // namespace
}  // namespace zorvan::ui::qt
