// The test program runs with a registry of its own in a temporary folder, into which MCShell is
// registered with mcregsvr as an installation would. A child started by a registration test brings
// its own empty registry instead. GDI+ runs for the whole program.
#include <gtest/gtest.h>

#include <Com/Com.h>

#include "ShellTestSupport.h"

#include <cstdlib>
#include <filesystem>

namespace {

class ShellEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!std::getenv("MC_SHELL_CHILD")) {
      char pattern[] = "/tmp/mc_shell_registry_XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      m_dir = pattern;
      setenv("MC_REGISTRY_DIR", m_dir.c_str(), 1);
      ASSERT_EQ(shelltest::RunBounded({MC_REGSVR, "/s", MC_SHELL_LIBRARY}, 60000), 0);
    }
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&m_gdiplus, &input, nullptr), Gdiplus::Ok);
  }
  void TearDown() override {
    Gdiplus::GdiplusShutdown(m_gdiplus);
    CoUninitialize();
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
  }

 private:
  std::string m_dir;
  ULONG_PTR m_gdiplus = 0;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

}  // namespace
