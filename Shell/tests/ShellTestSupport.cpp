/*
 * Makes the inputs of the shell tests and reads back what they compare. One four-coloured pattern
 * ties the pictures together: QuadrantColour defines it, Quadrants paints it, the base64 and PNG
 * helpers encode it, and tests hold pixels from PixelOf against the same function. Document wraps
 * such text in XML, and WriteFile puts it in a TempFolder. RunBounded runs a program under a time
 * limit, while DumpClasses flattens the classes of both hives into a map, so that two registry
 * states can be compared with ==.
 */
#include "ShellTestSupport.h"

#include <Gdi/WinGdi.h>
#include <Registry/Registry.h>
#include <Thumbnail/Thumbnail.h>
#include <Win32/StringApi.h>

#include <Com/Stream.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Gdiplus;

namespace shelltest {

TempFolder::TempFolder() {
  char pattern[] = "/tmp/mc_shell_test_XXXXXX";
  // mkdtemp fills in the name in place, so it needs a writable array. If it fails the path stays
  // empty and the destructor removes nothing.
  if (mkdtemp(pattern)) m_path = pattern;
}

TempFolder::~TempFolder() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::wstring Wide(const std::string& text) {
  // With -1 the count includes the terminator: "ab" gives 3, and the last resize cuts it to 2. A
  // failed conversion gives 0, which ends as an empty string.
  int count = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(count > 0 ? count : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], count);
  out.resize(out.size() - 1);
  return out;
}

ARGB QuadrantColour(int x, int y, int width, int height) {
  // Adds 1 for the right half and 2 for the lower one. For 320x240, (0, 0) gives 0 and (319, 239)
  // gives 3. An odd middle column or row falls to the right or lower half.
  return kQuadrants[(x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2)];
}

namespace {

Bitmap* Quadrants(int width, int height) {
  auto* picture = new Bitmap(width, height, PixelFormat32bppRGB);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture->SetPixel(x, y, Color(QuadrantColour(x, y, width, height)));
  return picture;
}

}  // namespace

std::string QuadrantsBase64(int width, int height) {
  Bitmap* picture = Quadrants(width, height);
  CThumbnail writer;  // the program's own thumbnail writer
  std::string text;
  DWORD count = 0;
  // The first GetPngBase64 call, without a buffer, only asks for the length; the second fills it.
  // If a step fails the text stays empty.
  if (SUCCEEDED(writer.SetImage(picture)) && SUCCEEDED(writer.GetPngBase64(nullptr, &count))) {
    std::wstring wide(count, L'\0');
    // Base64 is plain ASCII, so narrowing each wide character loses nothing.
    if (SUCCEEDED(writer.GetPngBase64(&wide[0], &count))) text.assign(wide.begin(), wide.begin() + count);
  }
  delete picture;
  return text;
}

std::string QuadrantsPng(int width, int height) {
  Bitmap* picture = Quadrants(width, height);
  CLSID png{};
  CThumbnail::GetEncoderClsid(L"image/png", &png);
  IStream* stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  picture->Save(stream, &png);
  delete picture;
  STATSTG stat;
  stream->Stat(&stat, STATFLAG_NONAME);
  std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
  LARGE_INTEGER zero{};
  // Save leaves the position at the end of the data; without going back, Read would return
  // nothing.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  stream->Read(&bytes[0], static_cast<ULONG>(bytes.size()), nullptr);
  stream->Release();
  return bytes;
}

std::string Document(const std::string& root, const std::string& attributes, const std::string& text) {
  // Nothing is escaped, so attributes and text must already be valid XML.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root + " Version=\"1\">\r\n  <Scene File=\"set.scene\"/>\r\n" +
         "  <Thumbnail" + (attributes.empty() ? "" : " " + attributes) + ">" + text + "</Thumbnail>\r\n</" + root +
         ">\r\n";
}

int RunBounded(const std::vector<std::string>& argv, int timeoutMs, const std::map<std::string, std::string>& env) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // An inherited variable is dropped when env sets the same name, so the child never sees it
    // twice.
    if (!env.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
  std::vector<char*> args, envp;
  // args and envp only point into argv and environment, which must not change until the spawn is
  // done.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  // args[0] is used as a path without searching PATH. -2 means the program did not start.
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -2;
  // A pidfd becomes readable when the process ends, so poll can wait for it with a limit. Without
  // one, waitpid below waits as long as it takes.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool ended = true;
  if (pidfd >= 0) {
    pollfd waiter{pidfd, POLLIN, 0};
    int ready;
    do ready = poll(&waiter, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    ended = ready > 0;
    close(pidfd);
  }
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  // Also run after a kill, so that no zombie is left behind.
  waitpid(pid, &status, 0);
  if (!ended) return -1;
  // Exit statuses are 0 to 255, so -1 for a timeout, -2, and -3 for an end by a signal stay
  // distinct from them.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

namespace {

void DumpKey(HKEY key, const std::wstring& path, std::map<std::wstring, std::wstring>& out) {
  out[L"K " + path] = L"";
  for (DWORD i = 0;; ++i) {
    WCHAR name[512];
    DWORD nameLength = 512;
    BYTE data[4096];
    DWORD dataLength = sizeof data, type = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS) break;
    std::wstring text = std::to_wstring(type) + L":";
    // Each byte becomes two hex digits after the type number, so values of different type but
    // equal bytes still differ.
    for (DWORD b = 0; b < dataLength; ++b) text += L"0123456789abcdef"[data[b] >> 4], text += L"0123456789abcdef"[data[b] & 15];
    out[L"V " + path + L"|" + name] = text;
  }
  for (DWORD i = 0;; ++i) {
    WCHAR name[512];
    DWORD nameLength = 512;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
      DumpKey(child, path + L"\\" + name, out);
      RegCloseKey(child);
    }
  }
}

}  // namespace

std::map<std::wstring, std::wstring> DumpClasses() {
  std::map<std::wstring, std::wstring> out;
  for (auto [root, name] : {std::pair<HKEY, const wchar_t*>{HKEY_LOCAL_MACHINE, L"HKLM"}, {HKEY_CURRENT_USER, L"HKCU"}}) {
    HKEY classes = nullptr;
    // A hive without a classes key adds nothing, not even its own K entry.
    if (RegOpenKeyExW(root, L"Software\\Classes", 0, KEY_READ, &classes) != ERROR_SUCCESS) continue;
    DumpKey(classes, name, out);
    RegCloseKey(classes);
  }
  return out;
}

std::wstring ReadString(HKEY root, const std::wstring& key, const wchar_t* value) {
  WCHAR data[1024];
  DWORD size = sizeof data;
  if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) return L"<none>";
  return data;
}

// The caller deletes the Bitmap, and the handle separately.
Bitmap* PictureOf(HBITMAP bitmap) { return Bitmap::FromHBITMAP(bitmap, nullptr); }

ARGB PixelOf(Bitmap* bitmap, int x, int y) {
  Color colour;
  bitmap->GetPixel(x, y, &colour);
  // Alpha is forced to opaque, so comparisons rest on the colour alone.
  return colour.GetValue() | 0xFF000000;
}

}  // namespace shelltest
