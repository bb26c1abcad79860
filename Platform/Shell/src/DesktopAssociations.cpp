// File associations of the running program, published to the desktop (freedesktop.org): what the
// program registered under HKEY_CLASSES_ROOT as "<.ext>\Shell\Open\Command" naming its own file
// becomes, for the user,
// - a MIME type "application/x-<program>-<ext>" with the glob "*.<ext>" in the shared-mime-info package
//   $XDG_DATA_HOME/mime/packages/<program>.xml (the MIME database is brought up to date with
//   update-mime-database when it is installed); when the desktop's MIME database already gives the glob
//   a type of the program's own ("application/x-<program>-...", as its installer registers them), that
//   type is used and the package is not written, so an installed package is left as it is,
// - a desktop entry $XDG_DATA_HOME/applications/<program>-<ext>.desktop whose Exec line is the
//   command with %1 as the file (%f),
// - that entry as the type's default in $XDG_CONFIG_HOME/mimeapps.list (other lines kept).
// Every file is written beside its place and then moved over it.
#include "DesktopAssociations.h"

#include <Registry/Registry.h>
#include <Win32/ModuleApi.h>
#include <Win32/StringApi.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {
struct Association {
  std::string extension;  // without the dot, lower case
  std::string arguments;  // the command after the program, %1 in it
};

std::string Narrow(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 1, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Splits "\"program\" rest" or "program rest" into the program and the rest.
bool SplitCommand(const std::string& command, std::string* program, std::string* rest) {
  size_t at = command.find_first_not_of(' ');
  if (at == std::string::npos) return false;
  size_t end;
  if (command[at] == '"') {
    end = command.find('"', at + 1);
    if (end == std::string::npos) return false;
    *program = command.substr(at + 1, end - at - 1);
    ++end;
  } else {
    end = command.find(' ', at);
    if (end == std::string::npos) end = command.size();
    *program = command.substr(at, end - at);
  }
  size_t next = command.find_first_not_of(' ', end);
  *rest = next == std::string::npos ? std::string() : command.substr(next);
  return true;
}

std::vector<Association> AssociationsOf(const std::string& program) {
  std::vector<Association> found;
  for (DWORD index = 0;; ++index) {
    WCHAR name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(HKEY_CLASSES_ROOT, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    if (name[0] != L'.' || name[1] == 0) continue;
    WCHAR command[2048];
    DWORD size = sizeof(command);
    const std::wstring key = std::wstring(name) + L"\\Shell\\Open\\Command";
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, command, &size) != ERROR_SUCCESS)
      continue;
    std::string target, rest;
    if (!SplitCommand(Narrow(command), &target, &rest) || target != program) continue;
    const std::string extension = Lower(Narrow(name + 1));
    // Only names a glob and a file name can carry.
    if (extension.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos) continue;
    found.push_back({extension, rest});
  }
  return found;
}

// A desktop entry's Exec line: the program quoted, %1 (quoted or not) as %f, other % doubled.
std::string ExecLine(const std::string& program, const std::string& arguments) {
  std::string exec = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') exec += '\\';
    if (c == '%') exec += '%';
    exec += c;
  }
  exec += "\"";
  std::string args = arguments;
  for (const char* file : {"\"%1\"", "%1"}) {
    size_t at = args.find(file);
    if (at != std::string::npos) {
      args.replace(at, std::string(file).size(), "\x01");
      break;
    }
  }
  std::string out;
  for (char c : args) {
    if (c == '\x01') out += "%f";
    else if (c == '%') out += "%%";
    else out += c;
  }
  return out.empty() ? exec + " %f" : exec + " " + out;
}

std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

void MakeFolders(const std::string& folder) {
  for (size_t at = 1; at != std::string::npos; at = folder.find('/', at + 1)) mkdir(folder.substr(0, at).c_str(), 0755);
  mkdir(folder.c_str(), 0755);
}

// Writes the file beside its place, then moves it there.
bool WriteFile(const std::string& path, const std::string& content) {
  MakeFolders(path.substr(0, path.find_last_of('/')));
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    out.flush();
    if (!out) return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// mimeapps.list with the defaults set: other groups and lines stay as they were.
std::string WithDefaults(const std::string& before, const std::vector<std::pair<std::string, std::string>>& defaults) {
  std::vector<std::string> lines;
  std::istringstream in(before);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  auto group = std::find(lines.begin(), lines.end(), "[Default Applications]");
  if (group == lines.end()) {
    if (!lines.empty() && !lines.back().empty()) lines.push_back("");
    lines.push_back("[Default Applications]");
    group = lines.end() - 1;
  }
  size_t start = static_cast<size_t>(group - lines.begin()) + 1;
  size_t end = start;
  while (end < lines.size() && (lines[end].empty() || lines[end][0] != '[')) ++end;
  for (const auto& entry : defaults) {
    const std::string key = entry.first + "=";
    bool replaced = false;
    for (size_t i = start; i < end; ++i)
      if (lines[i].rfind(key, 0) == 0) {
        lines[i] = key + entry.second;
        replaced = true;
      }
    if (!replaced) {
      lines.insert(lines.begin() + static_cast<long>(end), key + entry.second);
      ++end;
    }
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

std::string Folder(const char* variable, const char* fallback) {
  const char* value = getenv(variable);
  if (value && value[0] == '/') return value;
  const char* home = getenv("HOME");
  return home ? std::string(home) + fallback : std::string();
}

// The type that the desktop's MIME database (the user's first, then $XDG_DATA_DIRS') gives the glob
// "*.<extension>", when it begins with the prefix and is not the program's own generated one; else empty.
std::string KnownType(const std::string& data, const std::string& extension, const std::string& prefix,
                      const std::string& own) {
  std::vector<std::string> folders{data};
  const char* dirs = getenv("XDG_DATA_DIRS");
  std::istringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
  for (std::string folder; std::getline(list, folder, ':');)
    if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
  const std::string glob = "*." + extension;
  for (const std::string& folder : folders) {
    std::istringstream globs(ReadText(folder + "/mime/globs2"));
    // Lines "weight:type:glob[:flags]".
    for (std::string line; std::getline(globs, line);) {
      const size_t first = line.find(':');
      const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
      if (second == std::string::npos || line[0] == '#') continue;
      const size_t end = line.find(':', second + 1);
      const std::string pattern = line.substr(second + 1, end == std::string::npos ? end : end - second - 1);
      const std::string type = line.substr(first + 1, second - first - 1);
      if (Lower(pattern) == glob && type.rfind(prefix, 0) == 0 && type != own) return type;
    }
  }
  return std::string();
}

// Runs update-mime-database on the user's MIME folder when it is installed (bounded wait).
void UpdateMimeDatabase(const std::string& folder) {
  const char* args[] = {"update-mime-database", folder.c_str(), nullptr};
  pid_t child = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int started = posix_spawnp(&child, "update-mime-database", &actions, nullptr, const_cast<char**>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20); std::chrono::steady_clock::now() < end;) {
    if (waitpid(child, nullptr, WNOHANG) == child) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still running: it finishes on its own.
}
}  // namespace

int PublishDesktopAssociations() {
  WCHAR path[MAX_PATH + 1] = {};
  if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) return 0;
  const std::string program = Narrow(path);
  const std::vector<Association> associations = AssociationsOf(program);
  if (associations.empty()) return 0;
  const std::string data = Folder("XDG_DATA_HOME", "/.local/share");
  const std::string config = Folder("XDG_CONFIG_HOME", "/.config");
  if (data.empty() || config.empty()) return 0;
  const std::string base = program.substr(program.find_last_of('/') + 1);
  std::string name = Lower(base);
  name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }),
             name.end());
  if (name.empty()) name = "program";

  std::string package =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  std::vector<std::pair<std::string, std::string>> defaults;
  int written = 0;
  bool installed = false;
  for (const Association& a : associations) {
    const std::string own = "application/x-" + name + "-" + a.extension;
    const std::string known = KnownType(data, a.extension, "application/x-" + name + "-", own);
    const std::string type = known.empty() ? own : known;
    const std::string entry = name + "-" + a.extension + ".desktop";
    installed = installed || type != own;
    package += "  <mime-type type=\"" + type + "\">\n    <comment>" + XmlEscape(base) + " ." + a.extension +
               " file</comment>\n    <glob pattern=\"*." + a.extension + "\"/>\n  </mime-type>\n";
    const std::string desktop = "[Desktop Entry]\nType=Application\nName=" + base + "\nExec=" +
                                ExecLine(program, a.arguments) + "\nMimeType=" + type +
                                ";\nNoDisplay=true\nTerminal=false\n";
    if (WriteFile(data + "/applications/" + entry, desktop)) ++written;
    defaults.push_back({type, entry});
  }
  package += "</mime-info>\n";
  if (!installed) WriteFile(data + "/mime/packages/" + name + ".xml", package);
  const std::string list = config + "/mimeapps.list";
  WriteFile(list, WithDefaults(ReadText(list), defaults));
  UpdateMimeDatabase(data + "/mime");
  return written;
}
