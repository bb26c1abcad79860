/*
 * Fills a tree of property containers from uname, /proc, /sys, /etc/os-release and the
 * environment. CollectSystemInfo makes the root and its two branches; one takes the system
 * properties, the other one child per graphics card, and the OpenGL renderer strings are then
 * added to child "0". The small readers at the top turn a missing file or key into an empty
 * string, so most properties are set even when their source is absent. The order matters for
 * devices: cards are listed before the renderer looks for the first of them.
 */
#include "LinuxSystemInfo.h"

#include "GlRenderer.h"

#include <Win32/StringApi.h>

#include <dirent.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::wstring Wide(const std::string& text) {
  // MultiByteToWideChar treats a zero length as an error, so empty text never reaches it.
  if (text.empty()) return std::wstring();
  // The first call only measures. As the length is passed explicitly, n counts no terminator: the
  // two UTF-8 bytes of one accented letter give n = 1.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
  // Text made only of blanks has no start and becomes empty.
  size_t start = text.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : text.substr(start);
}

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  // If the file cannot be opened, line stays empty and so does the result.
  std::getline(in, line);
  return Trim(line);
}

// The value of "key" in a "key: value" or "key=value" file.
std::string ReadKey(const std::string& path, const std::string& key, char separator) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first separator, so the value may contain more of them. The first matching
    // line wins, which matters for /proc/cpuinfo, where "model name" repeats for each processor.
    size_t cut = line.find(separator);
    if (cut == std::string::npos || Trim(line.substr(0, cut)) != key) continue;
    std::string value = Trim(line.substr(cut + 1));
    // Removes one pair of enclosing quotes, as os-release uses: PRETTY_NAME="Some Linux" gives
    // Some Linux. The size test keeps a lone quote from counting as both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::string();
}

// A /proc/meminfo value in bytes; 0 when absent.
unsigned long long MemInfoBytes(const std::string& key) {
  std::string value = ReadKey("/proc/meminfo", key, ':');
  // The kernel writes these values in kB. "16384 kB" parses up to the space as 16384 and gives
  // 16777216; an empty value parses as 0.
  return strtoull(value.c_str(), nullptr, 10) * 1024ull;
}

void AddSystemInfo(DxDiagContainer* info) {
  struct utsname names;
  if (uname(&names) == 0) {
    unsigned major = 0, minor = 0, patch = 0;
    // Parsing stops at the first mismatch and the remaining parts keep their 0: "6.1.0-custom"
    // gives 6, 1 and 0, while "6.1-custom" gives 6, 1 and the default 0.
    sscanf(names.release, "%u.%u.%u", &major, &minor, &patch);
    info->SetDWord(L"dwOSMajorVersion", major);
    info->SetDWord(L"dwOSMinorVersion", minor);
    info->SetDWord(L"dwOSBuildNumber", patch);
    info->SetString(L"szOSExEnglish", Wide(std::string(names.sysname) + " " + names.release));
    info->SetString(L"szOSExLongEnglish",
                    Wide(std::string(names.sysname) + " " + names.release + " " + names.version + " " + names.machine));
    info->SetString(L"szMachineNameEnglish", Wide(names.nodename));
  }
  info->SetBool(L"bDebug", false);
  unsigned long long total = MemInfoBytes("MemTotal");
  unsigned long long swapTotal = MemInfoBytes("SwapTotal"), swapFree = MemInfoBytes("SwapFree");
  // A total of 0 means it could not be read, so both memory properties stay absent. Otherwise
  // 8589934592 bytes also appear as "8192MB RAM".
  if (total != 0) {
    info->SetString(L"ullPhysicalMemory", std::to_wstring(total));
    info->SetString(L"szPhysicalMemoryEnglish", std::to_wstring(total / (1024 * 1024)) + L"MB RAM");
  }
  info->SetString(L"ullUsedPageFile", std::to_wstring(swapTotal - swapFree));
  info->SetString(L"ullAvailPageFile", std::to_wstring(swapFree));
  info->SetString(L"szPageFileEnglish", std::to_wstring((swapTotal - swapFree) / (1024 * 1024)) + L"MB used, " +
                                            std::to_wstring(swapFree / (1024 * 1024)) + L"MB available");
  info->SetString(L"szProcessorEnglish", Wide(ReadKey("/proc/cpuinfo", "model name", ':')));
  info->SetString(L"szSystemManufacturerEnglish", Wide(ReadLine("/sys/class/dmi/id/sys_vendor")));
  info->SetString(L"szSystemModelEnglish", Wide(ReadLine("/sys/class/dmi/id/product_name")));
  info->SetString(L"szBIOSEnglish", Wide(ReadLine("/sys/class/dmi/id/bios_version")));
  info->SetString(L"szOSEnglish", Wide(ReadKey("/etc/os-release", "PRETTY_NAME", '=')));
  const char* lang = getenv("LANG");
  info->SetString(L"szLanguagesEnglish", Wide(lang ? lang : ""));
  char when[64];
  time_t now = time(nullptr);
  struct tm local;
  // strftime returns 0 when the text does not fit, and the buffer is then unspecified, so the
  // property is left out.
  if (localtime_r(&now, &local) && strftime(when, sizeof(when), "%A, %d %B %Y, %H:%M:%S", &local) > 0)
    info->SetString(L"szTimeEnglish", Wide(when));
}

// One device per DRM card (card0, card1, ...; connectors like card0-HDMI-A-1 are not devices).
void AddDisplayDevices(DxDiagContainer* devices) {
  DIR* dir = opendir("/sys/class/drm");
  if (dir == nullptr) return;
  // Counts devices in the order readdir returns them, which need not follow the card numbers: if
  // card1 is read first, it becomes child "0" with iAdapter 0.
  int adapter = 0;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // The prefix test also drops ".", ".." and render nodes such as renderD128.
    if (name.compare(0, 4, "card") != 0 || name.find('-') != std::string::npos) continue;
    std::string base = "/sys/class/drm/" + name + "/device/";
    DxDiagContainer* device = new DxDiagContainer();
    device->SetString(L"szDeviceName", Wide("/dev/dri/" + name));
    device->SetString(L"szVendorId", Wide(ReadLine(base + "vendor")));
    device->SetString(L"szDeviceId", Wide(ReadLine(base + "device")));
    device->SetString(L"szSubSysId", Wide(ReadLine(base + "subsystem_device")));
    device->SetString(L"szRevisionId", Wide(ReadLine(base + "revision")));
    char link[512];
    // readlink writes no terminator, so one byte is kept back for it. The driver's name is the
    // last part of the link target: "../drivers/abc" gives "abc".
    ssize_t n = readlink((base + "driver").c_str(), link, sizeof(link) - 1);
    if (n > 0) {
      link[n] = 0;
      std::string driver = link;
      device->SetString(L"szDriverName", Wide(driver.substr(driver.find_last_of('/') + 1)));
    }
    device->SetString(L"szDriverVersion", Wide(ReadLine(base + "driver/module/version")));
    device->SetDWord(L"iAdapter", static_cast<DWORD>(adapter));
    devices->AddChild(std::to_wstring(adapter++), device);
  }
  closedir(dir);
}

// The renderer that OpenGL reports, on the first device (a device of its own when none was listed).
void AddRenderer(DxDiagContainer* devices) {
  GlRenderer gl;
  if (!ReadGlRenderer(gl)) return;
  DxDiagContainer* device = nullptr;
  IDxDiagContainer* first = nullptr;
  if (SUCCEEDED(devices->GetChildContainer(L"0", &first))) {
    // The cast holds because the children of this container are created in this file as
    // DxDiagContainer.
    device = static_cast<DxDiagContainer*>(first);
  } else {
    device = new DxDiagContainer();
    device->SetDWord(L"iAdapter", 0);
    // Pairs with the Release at the end, which in the other branch gives back the reference
    // obtained from GetChildContainer. Both branches can then finish the same way.
    device->AddRef();
    devices->AddChild(L"0", device);
  }
  device->SetString(L"szDescription", Wide(gl.renderer));
  device->SetString(L"szChipType", Wide(gl.renderer));
  device->SetString(L"szManufacturer", Wide(gl.vendor));
  device->SetString(L"szDDIVersionEnglish", Wide("OpenGL " + gl.version));
  device->Release();
}

}  // namespace

DxDiagContainer* CollectSystemInfo() {
  DxDiagContainer* root = new DxDiagContainer();
  DxDiagContainer* info = new DxDiagContainer();
  AddSystemInfo(info);
  root->AddChild(L"DxDiag_SystemInfo", info);
  DxDiagContainer* devices = new DxDiagContainer();
  // Must come before AddRenderer, which would otherwise find no child "0" and add a device of its
  // own under the name that the first card uses.
  AddDisplayDevices(devices);
  AddRenderer(devices);
  root->AddChild(L"DxDiag_DisplayDevices", devices);
  return root;
}
