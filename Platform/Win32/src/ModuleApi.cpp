/*
 * Implements the Win32 module calls on top of the ELF dynamic loader. A module handle here is the
 * base address that dladdr reports, not a dlopen handle, so code that needs the loader turns the
 * base into a path and reopens that path for a real handle. Names are first expanded into Linux
 * file name variants, which are then matched against the loaded objects or tried as files. A load
 * keeps its dlopen reference for the caller, and FreeLibrary gives it back.
 */
#include <Win32/ModuleApi.h>
#include <Win32/WinError.h>

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Errno.h"
#include "PathText.h"
#include "Utf.h"

namespace mc::win32 {

// Every address inside one module yields the same base, so modules can be compared by comparing
// handles. A null address or one outside all loaded objects gives null.
HMODULE ModuleOfAddress(const void* address) {
  Dl_info info;
  if (!address || dladdr(address, &info) == 0) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

// Worked out on the first call and kept in a static. The address of the first PT_LOAD segment goes
// through ModuleOfAddress so that the result compares equal to handles obtained any other way.
HMODULE ProgramModule() {
  static HMODULE program = [] {
    const void* first = nullptr;
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* out) {
          for (int i = 0; i < info->dlpi_phnum; ++i) {
            if (info->dlpi_phdr[i].p_type == PT_LOAD) {
              *static_cast<const void**>(out) =
                  reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
              break;
            }
          }
          return 1;  // the first entry is the program
        },
        &first);
    return ModuleOfAddress(first);
  }();
  return program;
}

// The loader may know the program only by the name it was started with, so its path comes from
// /proc/self/exe. Other modules are looked up by their base address, which lies inside them.
std::string ModulePath(HMODULE module) {
  std::string path;
  if (module && module != ProgramModule()) {
    Dl_info info;
    if (dladdr(module, &info) == 0 || !info.dli_fname || !*info.dli_fname) return "";
    path = info.dli_fname;
  } else {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the count it returns sets the length of the string.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    path.assign(buffer, static_cast<size_t>(n));
  }
  char resolved[PATH_MAX];
  // When the path cannot be resolved, the unresolved one is still returned.
  if (realpath(path.c_str(), resolved)) path = resolved;
  return path;
}

namespace {

// The size test comes first so that the pointer to the tail cannot start before the text.
bool EndsWithIgnoringCase(const std::string& text, const char* suffix) {
  size_t n = strlen(suffix);
  return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// Lists the names to try, in order, with the given one first. "sub/Foo.dll" gives "sub/Foo.dll",
// "sub/Foo.so" and "sub/libFoo.so", and "Foo" is extended the same way. A name with another dot,
// such as "Foo.so.1", is taken as complete and stays alone.
std::vector<std::string> Variants(const std::string& name) {
  std::vector<std::string> out{name};
  size_t slash = name.find_last_of('/');
  std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string stem = file;
  if (EndsWithIgnoringCase(file, ".dll")) stem = file.substr(0, file.size() - 4);
  else if (file.find('.') != std::string::npos) return out;
  out.push_back(folder + stem + ".so");
  out.push_back(folder + "lib" + stem + ".so");
  return out;
}

// Keeps the trailing slash so that a file name can be appended directly. Without a slash the
// result is empty, which LoadLibraryExW skips.
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The dynamic loader's handle of a loaded module (a new reference), null when not loaded.
void* HandleOf(HMODULE module) {
  if (!module || module == ProgramModule()) return dlopen(nullptr, RTLD_NOW);
  std::string path = ModulePath(module);
  // RTLD_NOLOAD finds the module only if it is already loaded, but still raises its count, so each
  // handle from here needs a dlclose.
  return path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

// Goes through the dynamic section, which is mapped inside the module, because the link map's
// l_addr is a load offset and need not equal the base address. The handle's reference is left
// untouched.
HMODULE BaseOfHandle(void* handle) {
  struct link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
  return ModuleOfAddress(map->l_ld);
}

}  // namespace

}  // namespace mc::win32

using namespace mc::win32;

// Scans the loaded objects without taking a reference. A name with a slash must equal the loader's
// path exactly, while a bare name is compared with the file part, ignoring case: "Foo.DLL" finds
// "/opt/x/libfoo.so" through the variant "libFoo.so".
HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return ProgramModule();
  std::string wanted = NativePath(name);
  struct Search {
    std::vector<std::string> variants;
    bool byPath;
    const void* found;
  } search{Variants(wanted), wanted.find('/') != std::string::npos, nullptr};
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void* arg) {
        auto* s = static_cast<Search*>(arg);
        // Entries without a name, as glibc reports the program itself, cannot match and are passed
        // over.
        if (!info->dlpi_name || !*info->dlpi_name) return 0;
        std::string path = info->dlpi_name;
        std::string file = path.substr(path.find_last_of('/') + 1);
        for (const auto& v : s->variants) {
          bool match = s->byPath ? path == v : strcasecmp(file.c_str(), v.c_str()) == 0;
          if (!match) continue;
          for (int i = 0; i < info->dlpi_phnum; ++i) {
            if (info->dlpi_phdr[i].p_type == PT_LOAD) {
              s->found = reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
              return 1;
            }
          }
        }
        // Zero continues with the next loaded object; the 1 returned on a match ends the walk.
        return 0;
      },
      &search);
  HMODULE module = ModuleOfAddress(search.found);
  if (!module) SetLastError(ERROR_MOD_NOT_FOUND);
  return module;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return ProgramModule();
  std::wstring wide = Utf8ToWide(name, strlen(name));
  return GetModuleHandleW(wide.c_str());
}

// With the FROM_ADDRESS flag, name is not text but an address inside the wanted module, so it must
// not be read as a string.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
  if (!module) return Fail(ERROR_INVALID_PARAMETER);
  *module = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) ? ModuleOfAddress(name) : GetModuleHandleW(name);
  if (!*module) return Fail(ERROR_MOD_NOT_FOUND);
  // Without UNCHANGED_REFCOUNT the caller owns a reference, freed with FreeLibrary.
  if (!(flags & (GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_PIN)) &&
      *module != ProgramModule()) {
    std::string path = ModulePath(*module);
    // The returned handle is dropped on purpose: the raised count is what matters, and FreeLibrary
    // finds the handle again by path.
    if (!path.empty()) dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  }
  return TRUE;
}

// The size counts the terminator. A path of 10 characters needs a size of 11; with 10, nine
// characters and a terminator are written and 10 is returned. A result equal to size therefore
// means the text was cut.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  std::string path = ModulePath(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wstring wide = Utf8ToWide(path);
  if (wide.size() >= size) {
    wmemcpy(buffer, wide.c_str(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  wmemcpy(buffer, wide.c_str(), wide.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(wide.size());
}

// Lengths are counted in UTF-8 bytes here, so a path with non-ASCII letters needs a larger buffer
// than in the wide version.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  std::string path = ModulePath(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    memcpy(buffer, path.c_str(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

// A bare name is tried in the program's folder, then in MC_BIN_DIR, then through the loader's own
// search. With the program in /opt/app and no MC_BIN_DIR, "Foo" leads to /opt/app/Foo,
// /opt/app/Foo.so, /opt/app/libFoo.so, Foo, Foo.so and libFoo.so. A name with a slash is tried
// only where it points.
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE, DWORD) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string wanted = NativePath(name);
  std::vector<std::string> candidates;
  if (wanted.find('/') != std::string::npos) {
    candidates = Variants(wanted);
  } else {
    std::vector<std::string> folders{FolderOf(ModulePath(nullptr))};
    if (const char* bin = getenv("MC_BIN_DIR"); bin && *bin) folders.push_back(std::string(bin) + "/");
    for (const auto& folder : folders)
      for (const auto& v : Variants(wanted))
        if (!folder.empty()) candidates.push_back(folder + v);
    for (const auto& v : Variants(wanted)) candidates.push_back(v);  // the system's search path
  }
  std::string lastError;
  for (const auto& candidate : candidates) {
    // Candidates without a slash are searched for by dlopen, so their existence cannot be tested
    // here.
    bool exists = candidate.find('/') == std::string::npos || access(candidate.c_str(), F_OK) == 0;
    if (!exists) continue;
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* message = dlerror();
      lastError = message ? message : "";
      // Stopping here reports the broken file instead of quietly loading a library of the same
      // name from a later candidate.
      if (candidate.find('/') != std::string::npos) {
        // The file is there but cannot be loaded (missing dependency, wrong format).
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
      }
      continue;
    }
    HMODULE module = BaseOfHandle(handle);
    if (!module) {
      dlclose(handle);
      continue;
    }
    // The handle stays open: its reference now belongs to the caller.
    return module;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE LoadLibraryW(LPCWSTR name) { return LoadLibraryExW(name, nullptr, 0); }

HMODULE LoadLibraryA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::wstring wide = Utf8ToWide(name, strlen(name));
  return LoadLibraryW(wide.c_str());
}

// HandleOf adds a reference, so two closes make a net drop of one: a count of 1 goes to 2, then
// back to 1 and 0. The program itself cannot be unloaded, so freeing it just succeeds.
BOOL FreeLibrary(HMODULE module) {
  if (!module) return Fail(ERROR_INVALID_HANDLE);
  if (module == ProgramModule()) return TRUE;
  void* handle = HandleOf(module);
  if (!handle) return Fail(ERROR_INVALID_HANDLE);
  dlclose(handle);  // the reference HandleOf took
  dlclose(handle);  // the caller's reference
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // In Win32 a name value below 65536 is an ordinal, not a pointer. It is refused before dlsym
  // would read it as text.
  if (!name || (reinterpret_cast<uintptr_t>(name) >> 16) == 0) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (!module) module = ProgramModule();
  void* handle = HandleOf(module);
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // dlsym also searches the module's dependencies, and for the program the global scope, hence the
  // check of the symbol's owner below.
  void* symbol = dlsym(handle, name);
  dlclose(handle);
  // Only what the module itself exports counts, not what its dependencies bring.
  if (!symbol || ModuleOfAddress(symbol) != module) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}
