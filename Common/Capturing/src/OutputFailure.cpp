/*
 * Explains in words why an output file could not be written, and repairs a recording from its
 * journal. The explanation combines the HRESULT with probes of the file system made after the
 * failure, and is empty when no cause is found. Repair reads a class id from the journal and
 * leaves the work to that COM object.
 */
#include <Capturing/OutputFailure.h>

#include <Com/Com.h>
#include <DirectShow/VfwMsgs.h>
#include <Interfaces/IRecordingRepair.h>
#include <Win32/WinError.h>
#include <Win32/StringApi.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

std::string Utf8(const std::wstring& text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // The length includes the terminating null, so 1 means empty text and 0 a failed conversion.
  if (length <= 1) return std::string();
  std::string out(size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], length, nullptr, nullptr);
  out.resize(size_t(length) - 1);
  return out;
}

bool DiskFull(HRESULT hr) {
  return hr == STG_E_MEDIUMFULL || hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL) ||
         hr == HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL);
}

// Whether a write into the folder would fail: read-only file system or no write permission.
bool FolderReadOnly(const std::string& folder) {
  // The mount flag is checked separately because access reports a read-only file system as EROFS,
  // not EACCES.
  struct statvfs fs;
  if (::statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) return true;
  return ::access(folder.c_str(), W_OK | X_OK) != 0 && errno == EACCES;
}

bool NoSpaceLeft(const std::string& folder) {
  struct statvfs fs;
  // Some virtual file systems report zero blocks in total; they must not be taken for full.
  return ::statvfs(folder.c_str(), &fs) == 0 && fs.f_blocks > 0 && fs.f_bavail == 0;
}

}  // namespace

// The order of checks decides the answer: a full disk reported by hr comes first, then path and
// folder problems, then the file itself. Free space is probed last, when nothing more specific was
// found.
std::wstring OutputFailureReason(LPCWSTR file, HRESULT hr) {
  if (!file || !*file) return std::wstring();
  const std::wstring name = file;
  if (DiskFull(hr)) return L"The disk is full: " + name;
  const std::string path = Utf8(name);
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return L"The path is a folder: " + name;
  const size_t slash = name.find_last_of(L'/');
  // "a.avi" gives ".", "/a.avi" gives "/" and "/tmp/a.avi" gives "/tmp".
  const std::wstring folder = slash == std::wstring::npos ? L"." : slash == 0 ? L"/" : name.substr(0, slash);
  const std::string folderPath = Utf8(folder);
  struct stat dir;
  if (::stat(folderPath.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) return L"The folder does not exist: " + folder;
  if (FolderReadOnly(folderPath)) return L"The folder cannot be written: " + folder;
  // A file that failed while being written was open for writing: its lock may be this program's own.
  if (exists && hr != STG_E_WRITEFAULT) {
    // O_NONBLOCK keeps the probe from hanging if the path is a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      // A shared lock is refused only while another open file holds an exclusive one. If it is
      // granted, closing the descriptor drops it.
      const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      ::close(fd);
      if (locked) return L"The file is locked: " + name;
    }
    if (::access(path.c_str(), W_OK) != 0 && errno == EACCES) return L"The file cannot be written: " + name;
  }
  if (hr == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) || hr == HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION))
    return L"The file is locked: " + name;
  if (NoSpaceLeft(folderPath)) return L"The disk is full: " + name;
  return std::wstring();
}

std::wstring WithOutputFailureReason(LPCWSTR message, LPCWSTR file, HRESULT hr) {
  std::wstring text = message ? message : L"";
  const std::wstring reason = OutputFailureReason(file, hr);
  if (!reason.empty()) text += L"\n" + reason;
  return text;
}

// Returns S_FALSE when the journal cannot be opened, and otherwise the repairer's own result or an
// error. The duration is zeroed first, so early exits leave it defined.
HRESULT RepairRecording(LPCWSTR file, LONGLONG* duration) {
  if (duration) *duration = 0;
  if (!file) return E_POINTER;
  std::ifstream journal(Utf8(RecordingJournalPath(file)), std::ios::binary);
  if (!journal) return S_FALSE;
  char head[4 + 16] = {};
  if (!journal.read(head, sizeof(head)) || std::memcmp(head, kRecordingJournalMagic, 4) != 0)
    return VFW_E_INVALID_FILE_FORMAT;
  const auto* b = reinterpret_cast<const uint8_t*>(head + 4);
  CLSID repairer{};
  // The journal stores the numeric fields in little-endian order: bytes 01 02 03 04 give
  // 0x04030201. Assembling them by shifts does not depend on the machine's byte order.
  repairer.Data1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  repairer.Data2 = uint16_t(b[4] | b[5] << 8);
  repairer.Data3 = uint16_t(b[6] | b[7] << 8);
  std::memcpy(repairer.Data4, b + 8, 8);
  IRecordingRepair* repair = nullptr;
  HRESULT hr = CoCreateInstance(repairer, nullptr, CLSCTX_INPROC_SERVER, IID_IRecordingRepair,
                                reinterpret_cast<void**>(&repair));
  if (FAILED(hr) || !repair) return FAILED(hr) ? hr : E_NOINTERFACE;
  hr = repair->RepairRecording(file, duration);
  repair->Release();
  return hr;
}
