#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace captest {

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/mc_capturing_test_XXXXXX";
  if (mkdtemp(pattern)) path = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(path, ec);
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = rc;
  return output;
}

bool Ffmpeg(const std::string& arguments, const std::string& output) {
  int status = -1;
  RunCommand("ffmpeg -v error -nostdin -y " + arguments + " '" + output + "' 2>&1", &status);
  return status == 0 && std::filesystem::exists(output);
}

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

}  // namespace captest
