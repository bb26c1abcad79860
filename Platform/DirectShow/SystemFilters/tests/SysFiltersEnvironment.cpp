// The test program runs with a registry of its own in a temporary folder, into which the system
// filter library is registered with mcregsvr before any test, as an installation would.
#include <DirectShow/FilterGraph.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

int RunRegsvr(const char* option) {
  pid_t pid = fork();
  if (pid == 0) {
    if (option) execl(MC_REGSVR, "mcregsvr", "/s", option, MC_SYSFILTERS_LIBRARY, static_cast<char*>(nullptr));
    else execl(MC_REGSVR, "mcregsvr", "/s", MC_SYSFILTERS_LIBRARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SysFiltersEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/mc_sysfilters_registry_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    setenv("MC_REGISTRY_DIR", m_dir.c_str(), 1);
    ASSERT_EQ(RunRegsvr(nullptr), 0) << "mcregsvr failed on " << MC_SYSFILTERS_LIBRARY;
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_TRUE(SUCCEEDED(McRegisterStreamingClasses()));
  }
  void TearDown() override {
    CoUninitialize();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

 private:
  std::string m_dir;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new SysFiltersEnvironment);

}  // namespace

// Used by the registration test to run the command again.
int RunSystemFilterRegsvr(bool unregister) { return RunRegsvr(unregister ? "/u" : nullptr); }
