/*
 * Runs the openssl command to make keys, certificates and signatures, turning its exit status into
 * a bool. Signing needs the .key and .pem files that MakeTestPublisher left under the same folder
 * and name.
 */
#include "TestSigner.h"

#include <spawn.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

namespace {

// Takes the strings by value because argv needs writable characters. No shell is involved, so
// spaces in paths need no quoting.
bool Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // Waits for the exit, so the output files are complete on return.
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool MakeTestPublisher(const std::string& folder, const std::string& name) {
  std::string base = folder + "/" + name;
  // -nodes leaves the key unencrypted, so signing never stops for a passphrase.
  return Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/O=Test/CN=" + name, "-days",
              "2", "-keyout", base + ".key", "-out", base + ".pem"});
}

bool SignTestFile(const std::string& file, const std::string& folder, const std::string& name) {
  std::string base = folder + "/" + name;
  // -binary signs the bytes as they are, matching CMS_BINARY in the check.
  return Run({"openssl", "cms", "-sign", "-binary", "-in", file, "-signer", base + ".pem", "-inkey", base + ".key",
              "-outform", "DER", "-out", file + ".p7s"});
}
