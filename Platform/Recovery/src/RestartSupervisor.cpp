// Watches one program through a pipe and starts it again when it crashed.
// Usage: mc_restart_supervisor FD PROGRAM PID
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Succeeds only with the full size; an end of file in the middle of a field counts as failure.
bool ReadAll(int fd, void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Splits a command line as the program's own arguments: blanks separate, double quotes group,
// a backslash before a quote makes it literal.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> args;
  std::string current;
  // any records that an argument has begun, so "" yields an empty argument while a run of blanks
  // yields none. For example, /file:"my project.set" -x becomes /file:my project.set and -x.
  bool quoted = false, any = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
      current += '"';
      ++i;
      any = true;
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  int fd = atoi(argv[1]);
  std::string program = argv[2];
  const char* minimum = getenv("MC_RESTART_MIN_SECONDS");
  const long minimumSeconds = minimum ? atol(minimum) : 60;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);

  bool registered = false, crashed = false;
  uint32_t flags = 0;
  std::string commandLine;
  char kind;
  // Runs until the last write end closes, which happens when the program dies. A crash is
  // therefore only noted here, and the new run starts after the old one has let go of the pipe.
  while (ReadAll(fd, &kind, 1)) {
    if (kind == 'R') {
      uint32_t length = 0;
      // The length is checked before memory is set aside for it. The registering side allows 1024
      // characters, at most 4096 bytes in UTF-8.
      if (!ReadAll(fd, &flags, 4) || !ReadAll(fd, &length, 4) || length > 65536) break;
      commandLine.assign(length, '\0');
      if (length > 0 && !ReadAll(fd, &commandLine[0], length)) break;
      registered = true;
    } else if (kind == 'U') {
      registered = false;
    } else if (kind == 'C') {
      crashed = true;
    }
  }
  close(fd);
  timespec end;
  clock_gettime(CLOCK_MONOTONIC, &end);
  // Bit 1 is RESTART_NO_CRASH. The time counts from the supervisor's start, thus from the first
  // registration, and compares whole seconds: 10.9 to 70.1 counts as 60.
  if (!registered || !crashed || (flags & 1) != 0 || end.tv_sec - start.tv_sec < minimumSeconds) return 0;
  std::vector<std::string> args = Split(commandLine);
  std::vector<char*> argvNew;
  argvNew.push_back(&program[0]);
  // The pointers refer into args and program, which must stay unchanged until execv.
  for (std::string& arg : args) argvNew.push_back(&arg[0]);
  argvNew.push_back(nullptr);
  // The supervisor's process becomes the program, so execv returns only on failure.
  execv(program.c_str(), argvNew.data());
  return 127;
}
