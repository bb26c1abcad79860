/*
 * Implements file mappings with descriptors and mmap. CreateFileMappingW backs a mapping with a
 * duplicated file descriptor, anonymous memory or named shared memory, and OpenFileMappingW finds
 * a named one. MapViewOfFile turns a mapping handle into an address and records it in a
 * process-wide table, which UnmapViewOfFile and FlushViewOfFile need because they receive only the
 * address. Each view holds its mapping, so the handle may be closed first.
 */
#include <Win32/MemoryApi.h>
#include <Win32/WinError.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "Errno.h"
#include "FileObject.h"
#include "HandleTable.h"
#include "MappingObject.h"
#include "NamedObjects.h"
#include "ProcessWide.h"
#include "SharedName.h"
#include "Utf.h"

using namespace mc::win32;

namespace {

// View offsets must be multiples of 64 KiB, as on Windows.
constexpr unsigned long long kGranularity = 65536;

struct View {
  // Kept because munmap needs the length and the caller passes only the address.
  size_t length;
  std::shared_ptr<MappingObject> mapping;  // a view keeps its mapping alive
};

// The map is ordered by address so that FlushViewOfFile can find the view around an inner pointer.
struct ViewTable {
  std::mutex lock;
  std::map<const void*, View> views;
};

ViewTable& Views() { return ProcessWide<ViewTable>(); }

// The low byte holds the page protection; higher bits carry other flags and are masked off.
bool ProtectWritable(DWORD protect) { return (protect & 0xFF) == PAGE_READWRITE || (protect & 0xFF) == PAGE_WRITECOPY; }

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCWSTR name) {
  const unsigned long long size = (static_cast<unsigned long long>(sizeHigh) << 32) | sizeLow;
  const DWORD page = protect & 0xFF;
  if (page != PAGE_READONLY && page != PAGE_READWRITE && page != PAGE_WRITECOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool writable = ProtectWritable(protect);
  std::shared_ptr<MappingObject> mapping;

  // INVALID_HANDLE_VALUE asks for a mapping backed by memory instead of a file.
  if (file != INVALID_HANDLE_VALUE) {
    auto fileObject = HandleTable::Instance().LookupAs<FileObject>(file, ObjectKind::File);
    if (!fileObject) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // Reading is needed for every mapping, writing just for PAGE_READWRITE, since copy-on-write
    // changes never reach the file.
    if (!(fileObject->Rights() & kRead) || (page == PAGE_READWRITE && !(fileObject->Rights() & kWrite))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    struct stat st;
    fstat(fileObject->Fd(), &st);
    // Size 0 means the whole file, which leaves nothing to map when the file is empty.
    unsigned long long length = size ? size : static_cast<unsigned long long>(st.st_size);
    if (length == 0) {
      SetLastError(ERROR_FILE_INVALID);
      return nullptr;
    }
    // A mapping larger than the file makes the file grow, which only PAGE_READWRITE may do.
    if (length > static_cast<unsigned long long>(st.st_size)) {
      if (page != PAGE_READWRITE) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      if (ftruncate(fileObject->Fd(), static_cast<off_t>(length)) != 0) {
        FailWithErrno();
        return nullptr;
      }
    }
    // The mapping gets its own descriptor, so it stays usable after the file handle is closed.
    int fd = fcntl(fileObject->Fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      FailWithErrno();
      return nullptr;
    }
    // PAGE_WRITECOPY counts as not writable here: MapViewOfFile then refuses FILE_MAP_WRITE but
    // still allows FILE_MAP_COPY.
    mapping = std::make_shared<MappingObject>(fd, length, page == PAGE_READWRITE, "");
  }

  if (!name || !*name) {
    if (!mapping) {
      if (size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      int fd = memfd_create("mc-mapping", MFD_CLOEXEC);
      if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // The error is recorded before close, which could change errno.
        FailWithErrno();
        if (fd >= 0) close(fd);
        return nullptr;
      }
      mapping = std::make_shared<MappingObject>(fd, size, true, "");
    }
    SetLastError(ERROR_SUCCESS);
    return HandleTable::Instance().Insert(mapping);
  }

  // Set when the shared memory was already there, which the outcome for this process's own names
  // doesn't show.
  bool existedElsewhere = false;
  NamedObjects::Outcome outcome;
  auto object = NamedObjects::Instance().CreateOrOpen(name, ObjectKind::Mapping, [&]() -> std::shared_ptr<KernelObject> {
    if (mapping) return mapping;  // a named mapping of a file is shared inside this process
    if (size == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    std::string shared = SharedName("map", name);
    // O_EXCL lets just one process create the name and set its size; the others get EEXIST and
    // open it below.
    int fd = shm_open(shared.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        FailWithErrno();
        close(fd);
        shm_unlink(shared.c_str());
        return nullptr;
      }
      return std::make_shared<MappingObject>(fd, size, true, shared);
    }
    if (errno != EEXIST) {
      FailWithErrno();
      return nullptr;
    }
    // Another process made it: open that one.
    fd = shm_open(shared.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0600);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
      FailWithErrno();
      if (fd >= 0) close(fd);
      return nullptr;
    }
    existedElsewhere = true;
    // The size is the one fstat found, not the one the caller asked for.
    return std::make_shared<MappingObject>(fd, static_cast<unsigned long long>(st.st_size), writable, shared);
  }, &outcome);
  if (outcome == NamedObjects::Outcome::WrongKind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The callback has already set the last error.
  if (!object) return nullptr;
  HANDLE handle = HandleTable::Instance().Insert(object);
  // An existing mapping still gives a valid handle, and ERROR_ALREADY_EXISTS is how the caller
  // learns of it.
  SetLastError(outcome == NamedObjects::Outcome::Existing || existedElsewhere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenFileMappingW(DWORD access, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool writable = (access & FILE_MAP_WRITE) != 0;
  NamedObjects::Outcome outcome;
  auto object = NamedObjects::Instance().CreateOrOpen(name, ObjectKind::Mapping, [&]() -> std::shared_ptr<KernelObject> {
    std::string shared = SharedName("map", name);
    // Without O_CREAT a missing name fails here and is reported as ERROR_FILE_NOT_FOUND.
    int fd = shm_open(shared.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0600);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
      SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoToWin32(errno));
      if (fd >= 0) close(fd);
      return nullptr;
    }
    return std::make_shared<MappingObject>(fd, static_cast<unsigned long long>(st.st_size), writable, shared);
  }, &outcome);
  if (outcome == NamedObjects::Outcome::WrongKind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!object) return nullptr;
  return HandleTable::Instance().Insert(object);
}

LPVOID MapViewOfFile(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  auto mapping = HandleTable::Instance().LookupAs<MappingObject>(handle, ObjectKind::Mapping);
  if (!mapping) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const unsigned long long offset = (static_cast<unsigned long long>(offsetHigh) << 32) | offsetLow;
  if (offset % kGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  // The first test keeps the subtraction from wrapping, and subtracting avoids an overflow in
  // offset + bytes. For size 100000 and offset 65536, up to 34464 bytes can be mapped.
  if (offset >= mapping->Size() || (bytes && bytes > mapping->Size() - offset)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  size_t length = bytes ? bytes : static_cast<size_t>(mapping->Size() - offset);
  // When both bits are set, write wins and the view is shared.
  const bool copy = (access & FILE_MAP_COPY) && !(access & FILE_MAP_WRITE);
  const bool write = (access & FILE_MAP_WRITE) != 0;
  if (write && !mapping->Writable()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // A copy view needs write permission for its private pages, even when the descriptor is
  // read-only.
  int prot = PROT_READ | ((write || copy) ? PROT_WRITE : 0);
  void* base = mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, mapping->Fd(), static_cast<off_t>(offset));
  if (base == MAP_FAILED) {
    SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ErrnoToWin32(errno));
    return nullptr;
  }
  auto& table = Views();
  std::lock_guard<std::mutex> guard(table.lock);
  table.views[base] = View{length, mapping};
  return base;
}

BOOL UnmapViewOfFile(LPCVOID base) {
  // Declared outside the block so that the last reference to the mapping, and with it the
  // descriptor, is released after the lock.
  View view;
  {
    auto& table = Views();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.views.find(base);
    if (it == table.views.end()) return Fail(ERROR_INVALID_ADDRESS);
    view = std::move(it->second);
    // The entry goes before munmap. In the other order, another thread could be given the freed
    // address and have its new entry erased here.
    table.views.erase(it);
  }
  munmap(const_cast<void*>(base), view.length);
  return TRUE;
}

BOOL FlushViewOfFile(LPCVOID base, SIZE_T bytes) {
  auto& table = Views();
  // Held through msync, so UnmapViewOfFile can't take the view away meanwhile.
  std::lock_guard<std::mutex> guard(table.lock);
  // Finds the first view that starts after base; the one before it is the only view that can
  // contain base.
  auto it = table.views.upper_bound(base);
  if (it == table.views.begin()) return Fail(ERROR_INVALID_ADDRESS);
  --it;
  auto start = static_cast<const char*>(it->first);
  auto at = static_cast<const char*>(base);
  if (at >= start + it->second.length) return Fail(ERROR_INVALID_ADDRESS);
  size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t offset = static_cast<size_t>(at - start);
  // msync needs a start on a page boundary. With 4096-byte pages, offset 5000 and 100 bytes, it
  // starts at 4096 and covers 1004 bytes.
  size_t aligned = offset - offset % pageSize;
  size_t length = bytes ? bytes + (offset - aligned) : it->second.length - aligned;
  // A range that runs past the view is cut at its end.
  if (aligned + length > it->second.length) length = it->second.length - aligned;
  return msync(const_cast<char*>(start) + aligned, length, MS_SYNC) == 0 ? TRUE : FailWithErrno();
}
