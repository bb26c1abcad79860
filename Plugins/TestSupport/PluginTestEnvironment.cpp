// The test program runs with a registry of its own, into which mcregsvr (another process) registers
// the libraries of MC_PLUGIN_LIBRARIES (comma-separated), as an installation would; the filters are
// then made by CLSID.
#include <DirectShow/FilterGraph.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

int RunRegsvr(const char* library) {
  pid_t pid = fork();
  if (pid == 0) {
    execl(MC_REGSVR, "mcregsvr", "/s", library, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PluginEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A second process started by a test uses its parent's registry.
    m_owned = !(std::getenv("MC_PLUGINS_CHILD") && std::getenv("MC_REGISTRY_DIR"));
    if (m_owned) {
      char pattern[] = "/tmp/mc_plugins_registry_XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      m_dir = pattern;
      setenv("MC_REGISTRY_DIR", m_dir.c_str(), 1);
      std::stringstream libraries(MC_PLUGIN_LIBRARIES);
      for (std::string library; std::getline(libraries, library, ',');)
        ASSERT_EQ(RunRegsvr(library.c_str()), 0) << library;
    }
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_TRUE(SUCCEEDED(McRegisterStreamingClasses()));
  }
  void TearDown() override {
    CoUninitialize();
    std::error_code ec;
    if (m_owned) std::filesystem::remove_all(m_dir, ec);
  }

 private:
  std::string m_dir;
  bool m_owned = true;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new PluginEnvironment);

}  // namespace
