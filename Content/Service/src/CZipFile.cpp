/*
 * Unpacks a ZIP archive into a folder. Open finds the end record and keeps the place and entry
 * count of the central directory, which ExtractAll needs, so Open must succeed first. ExtractAll
 * loads the directory through ReadDirectory, then has WriteEntry unpack the files one by one into
 * part files beside their targets. The part files get their final names only after the loop ends
 * without a failure; otherwise they and the newly made folders are removed. All reads share one
 * file position, so each step seeks or continues exactly where the last one stopped.
 */
#include <Content/CZipFile.h>

#include <Content/CContentService.h>
#include <Content/ContentTypes.h>
#include <User/WinUser.h>
#include <Win32/FileApi.h>
#include <Win32/StringApi.h>
#include <Win32/WinError.h>

#include <zlib.h>

#include <cstring>
#include <cwchar>

namespace {

const DWORD kEndSignature = 0x06054B50;
const DWORD kCentralSignature = 0x02014B50;
const DWORD kLocalSignature = 0x04034B50;
// The 22-byte end record plus the longest comment a 16-bit length allows: 22 + 65535.
const DWORD kSearchWindow = 65557;
const DWORD kChunk = 32768;
const DWORD kBuffer = 65535;
const WORD kUtf8Names = 0x0800;
// Hosts of "version made by" whose external attributes carry a Unix mode in their high half.
const int kHostUnix = 3;
const int kHostMac = 19;

WORD U16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
// The top byte is widened before the shift, since shifting it as a signed int could reach the sign
// bit.
DWORD U32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

HRESULT LastError() {
  DWORD error = GetLastError();
  // Without the fallback, an error code of 0 would turn into S_OK and a failure would pass as
  // success.
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

bool EndsWithSeparator(const std::wstring& path) {
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

// Splits a stored name into its components; false when it is absolute, names a drive or has a ".."
// component.
bool SafeComponents(const wchar_t* name, std::vector<std::wstring>& parts) {
  parts.clear();
  if (name[0] == L'\\' || name[0] == L'/') return false;
  std::wstring part;
  // The terminator is handled like a separator, so the last component is checked and stored too.
  // Empty and "." components vanish: "a//./b" gives "a" and "b".
  for (const wchar_t* c = name;; ++c) {
    // A colon is refused anywhere in the name, which covers drive letters as well as stream names
    // such as "a.txt:b".
    if (*c == L':') return false;
    if (*c == L'\\' || *c == L'/' || *c == 0) {
      if (part == L"..") return false;
      if (!part.empty() && part != L".") parts.push_back(part);
      part.clear();
      if (*c == 0) break;
    } else {
      part += *c;
    }
  }
  return true;
}

bool IsLink(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // A path that doesn't exist counts as no link, so the caller can go on and create it.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Whether the entry stands for a link, a device, a pipe or a socket rather than a file or folder.
bool IsSpecial(const ZIP_CENTRAL_ENTRY& entry) {
  int host = entry.versionMadeBy >> 8;
  if (host != kHostUnix && host != kHostMac) return false;
  // The file type sits in the top bits of the Unix mode. Attributes 0xA1FF0000 hold mode 0120777,
  // type 0120000, a symbolic link, so the entry is special. Type 0 means no type was stored and
  // passes, as do regular files (0100000) and folders (0040000).
  DWORD type = (entry.externalAttributes >> 16) & 0170000;
  return type != 0 && type != 0100000 && type != 0040000;
}

}  // namespace

CZipFile::CZipFile(CContentService* engine) : m_engine(engine), m_file(nullptr) { Close(); }

CZipFile::~CZipFile() { Close(); }

void CZipFile::Close() {
  if (m_file != nullptr) CloseHandle(m_file);
  m_file = nullptr;
  m_endOffset = 0;
  m_endSignature = 0;
  m_thisDisk = m_directoryDisk = m_diskEntries = m_totalEntries = 0;
  m_directorySize = m_directoryOffset = 0;
}

HRESULT CZipFile::ReadExact(void* buffer, DWORD size) {
  DWORD read = 0;
  if (!ReadFile(m_file, buffer, size, &read, nullptr)) return LastError();
  // ReadFile succeeds at the end of the file with fewer bytes, so a short read has to be turned
  // into an error here.
  return read == size ? S_OK : E_UNEXPECTED;
}

HRESULT CZipFile::Seek(ULONGLONG offset) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(m_file, position, nullptr, FILE_BEGIN) ? S_OK : LastError();
}

HRESULT CZipFile::Open(const wchar_t* path) {
  Close();
  if (path == nullptr) return E_POINTER;
  if (path[0] == 0) return E_INVALIDARG;
  m_file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_file == INVALID_HANDLE_VALUE) {
    // Close tests only for null, so the invalid handle value must not stay in the member.
    m_file = nullptr;
    return LastError();
  }
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(m_file, &size)) {
    // Fetched before Close, because closing the handle may change the thread's last error.
    HRESULT hr = LastError();
    Close();
    return hr;
  }
  ULONGLONG fileSize = static_cast<ULONGLONG>(size.QuadPart);
  ULONGLONG window = fileSize < kSearchWindow ? fileSize : kSearchWindow;
  ULONGLONG windowStart = fileSize - window;
  std::vector<BYTE> chunk(kChunk);
  ULONGLONG end = fileSize;
  bool found = false;
  HRESULT hr = S_OK;
  // Searches backwards in chunks of up to 32768 bytes. For a file of 100000 bytes the window
  // starts at 34443, and the chunks are 67232 to 100000, 34467 to 67235 and 34443 to 34470.
  // Neighbours overlap by 3 bytes so that a signature lying across a border is still found whole.
  while (!found && end > windowStart) {
    ULONGLONG start = end - windowStart > kChunk ? end - kChunk : windowStart;
    DWORD length = static_cast<DWORD>(end - start);
    if (FAILED(hr = Seek(start)) || FAILED(hr = ReadExact(chunk.data(), length))) {
      Close();
      return hr;
    }
    // The first index tested is length - 4, the last place where four bytes fit, and the signature
    // nearest the end of the file wins. A chunk under 4 bytes is not scanned.
    for (DWORD i = length >= 4 ? length - 4 + 1 : 0; i-- > 0;) {
      if (U32(&chunk[i]) == kEndSignature) {
        m_endOffset = static_cast<DWORD>(start + i);
        found = true;
        break;
      }
    }
    // Needed to end the search: the overlap would leave the end 3 bytes above the window start and
    // read the same bytes again forever.
    if (start == windowStart) break;
    end = start + 3;
  }
  BYTE record[22];
  if (!found || FAILED(Seek(m_endOffset)) || ReadExact(record, 22) != S_OK) {
    Close();
    return E_UNEXPECTED;
  }
  m_endSignature = U32(record);
  m_thisDisk = U16(record + 4);
  m_directoryDisk = U16(record + 6);
  m_diskEntries = U16(record + 8);
  m_totalEntries = U16(record + 10);
  m_directorySize = U32(record + 12);
  m_directoryOffset = U32(record + 16);
  // Archives split over several disks and archives without entries are refused, so after success
  // the entry count is at least 1.
  if (m_thisDisk != 0 || m_directorySize == 0 || m_totalEntries != m_diskEntries || m_totalEntries == 0) {
    Close();
    return E_UNEXPECTED;
  }
  return S_OK;
}

// Fills the entries in place; the caller sizes the vector to the number of records to read. The
// total becomes the sum of the unpacked sizes, the base for progress percentages.
HRESULT CZipFile::ReadDirectory(std::vector<ZIP_CENTRAL_ENTRY>& entries, ULONGLONG& total) {
  HRESULT hr = Seek(m_directoryOffset);
  if (FAILED(hr)) return hr;
  total = 0;
  for (ZIP_CENTRAL_ENTRY& entry : entries) {
    BYTE header[46];
    if (ReadExact(header, 46) != S_OK) return E_UNEXPECTED;
    if (U32(header) != kCentralSignature) return E_FAIL;
    entry.signature = U32(header);
    entry.versionMadeBy = U16(header + 4);
    entry.versionNeeded = U16(header + 6);
    entry.flags = U16(header + 8);
    entry.method = U16(header + 10);
    entry.time = U16(header + 12);
    entry.date = U16(header + 14);
    entry.crc32 = U32(header + 16);
    entry.compressedSize = U32(header + 20);
    entry.uncompressedSize = U32(header + 24);
    WORD nameLength = U16(header + 28), extraLength = U16(header + 30), commentLength = U16(header + 32);
    entry.diskStart = U16(header + 34);
    entry.internalAttributes = U16(header + 36);
    entry.externalAttributes = U32(header + 38);
    entry.localHeaderOffset = U32(header + 42);
    total += entry.uncompressedSize;
    std::vector<char> name(nameLength + 1, 0);
    if (nameLength && ReadExact(name.data(), nameLength) != S_OK) return E_UNEXPECTED;
    // Names are UTF-8 when the entry says so, else in the OEM code page.
    std::vector<WCHAR> wide(nameLength + 1, 0);
    // Stays 0 when the conversion fails, which leaves the name empty and gives ExtractAll no
    // components to create.
    int length = 0;
    if (entry.flags & kUtf8Names) {
      length = nameLength ? MultiByteToWideChar(CP_UTF8, 0, name.data(), nameLength, wide.data(), nameLength) : 0;
    } else if (nameLength && OemToCharBuffW(name.data(), wide.data(), nameLength)) {
      length = nameLength;
    }
    // The name is cut to 259 characters below, so the flag keeps the cut visible and ExtractAll
    // can refuse the entry instead of writing under a wrong name.
    entry.nameTooLong = length >= 260;
    if (length < 0) length = 0;
    if (length > 259) length = 259;
    // Slashes become backslashes, which the trailing separator test for folders in ExtractAll
    // relies on.
    for (int i = 0; i < length; ++i) entry.name[i] = wide[i] == L'/' ? L'\\' : wide[i];
    entry.name[length] = 0;
    LARGE_INTEGER skip;
    skip.QuadPart = extraLength + commentLength;
    // Steps over the extra field and comment, so the next read starts at the following record.
    if (skip.QuadPart && !SetFilePointerEx(m_file, skip, nullptr, FILE_CURRENT)) return LastError();
  }
  return S_OK;
}

// Expects the file position at the first byte of the entry's data. Unpacks to the output, checks
// length and checksum and reports damaged data as ZIP_E_CRC. The written count runs on across
// entries, so progress covers the whole archive.
HRESULT CZipFile::WriteEntry(const ZIP_CENTRAL_ENTRY& entry, HANDLE output, HANDLE handle, ULONGLONG total,
                             ULONGLONG& written) {
  std::vector<BYTE> input(kBuffer), produced(kBuffer);
  z_stream z = {};
  bool deflated = entry.method == 8;
  // Negative window bits select raw deflate data, which is how ZIP stores it, without a zlib
  // header or trailer.
  if (deflated && inflateInit2(&z, -15) != Z_OK) return E_OUTOFMEMORY;
  DWORD compressedLeft = entry.compressedSize;
  DWORD left = entry.uncompressedSize;
  uLong crc = crc32(0, nullptr, 0);
  HRESULT hr = S_OK;
  bool streamEnded = false;
  // Input bytes from heldOffset up to held are still unused. The buffer is refilled only when the
  // two are equal, so nothing unread is overwritten.
  DWORD held = 0, heldOffset = 0;
  while (left > 0 && SUCCEEDED(hr)) {
    if (held == heldOffset && compressedLeft > 0) {
      DWORD n = compressedLeft < kBuffer ? compressedLeft : kBuffer;
      if (ReadExact(input.data(), n) != S_OK) {
        hr = ZIP_E_CRC;
        break;
      }
      compressedLeft -= n;
      held = n;
      heldOffset = 0;
    }
    // Capped by what is still owed, so an entry can't write more than its declared unpacked size,
    // whatever its data expands to.
    DWORD want = left < kBuffer ? left : kBuffer;
    DWORD got = 0;
    if (deflated) {
      // The stream ended in an earlier round while output is still owed, so the data is shorter
      // than declared.
      if (streamEnded) {
        hr = ZIP_E_CRC;
        break;
      }
      z.next_in = input.data() + heldOffset;
      z.avail_in = held - heldOffset;
      z.next_out = produced.data();
      z.avail_out = want;
      int result = inflate(&z, Z_NO_FLUSH);
      heldOffset = held - z.avail_in;
      got = want - z.avail_out;
      if (result == Z_STREAM_END) streamEnded = true;
      else if (result != Z_OK && !(result == Z_BUF_ERROR && got > 0)) hr = ZIP_E_CRC;
      // No output and no input left to feed means the compressed data was cut short.
      if (got == 0 && SUCCEEDED(hr) && held == heldOffset && compressedLeft == 0) hr = ZIP_E_CRC;
    } else {
      if (held == heldOffset) {
        hr = ZIP_E_CRC;
        break;
      }
      got = held - heldOffset < want ? held - heldOffset : want;
      memcpy(produced.data(), input.data() + heldOffset, got);
      heldOffset += got;
    }
    if (got > 0) {
      DWORD done = 0;
      if (!WriteFile(output, produced.data(), got, &done, nullptr) || done != got) {
        hr = LastError();
        break;
      }
      crc = crc32(crc, produced.data(), got);
      left -= got;
      written += got;
      // A zero total would divide by zero. With 50000 of 200000 bytes written the message carries
      // 25.
      if (handle != nullptr && m_engine != nullptr && total != 0)
        m_engine->PostCallbackMessage(handle, CBM_PROGRESS, static_cast<LONG_PTR>(written * 100 / total), S_OK,
                                      nullptr);
    }
  }
  if (deflated) inflateEnd(&z);
  // An entry of size 0 skips the loop and keeps the starting checksum 0, so its stored checksum
  // must be 0 as well.
  if (SUCCEEDED(hr) && crc != entry.crc32) hr = ZIP_E_CRC;
  return hr;
}

HRESULT CZipFile::ExtractAll(HANDLE handle, const wchar_t* folder) {
  if (folder == nullptr) return E_POINTER;
  if (folder[0] == 0) return E_INVALIDARG;
  if (m_file == nullptr) return E_FAIL;
  if (m_totalEntries == 0) return E_UNEXPECTED;
  std::vector<ZIP_CENTRAL_ENTRY> entries(m_totalEntries);
  memset(entries.data(), 0, entries.size() * sizeof(ZIP_CENTRAL_ENTRY));
  ULONGLONG total = 0;
  HRESULT hr = ReadDirectory(entries, total);
  if (FAILED(hr)) return hr;

  std::wstring root = folder;
  if (!EndsWithSeparator(root)) root += L'/';
  // Everything made here, undone when the archive turns out damaged or unsafe.
  std::vector<std::wstring> madeFolders;
  std::vector<std::pair<std::wstring, std::wstring>> staged;  // part file, target
  int extracted = 0;
  ULONGLONG written = 0;
  HRESULT failure = S_OK;
  for (const ZIP_CENTRAL_ENTRY& entry : entries) {
    std::vector<std::wstring> parts;
    bool folderEntry = (entry.externalAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
                       (entry.name[0] && (entry.name[wcslen(entry.name) - 1] == L'\\'));
    // One such entry stops the whole extraction and leads to the cleanup at the end, rather than
    // being left out.
    if (entry.nameTooLong || !SafeComponents(entry.name, parts) || IsSpecial(entry)) {
      failure = ZIP_E_UNSAFE_NAME;
      break;
    }
    // Names such as "./" have nothing to create.
    if (parts.empty()) continue;
    // Folders on the way, never through a link.
    std::wstring path = root;
    // The last component of a file entry is the file itself and must not be made as a folder.
    size_t folders = folderEntry ? parts.size() : parts.size() - 1;
    for (size_t i = 0; i < folders && SUCCEEDED(failure); ++i) {
      path += parts[i];
      // Tested at each level before going deeper. Only folders that CreateDirectoryW really made
      // are recorded, so cleanup leaves alone those that were there before.
      if (IsLink(path)) failure = ZIP_E_UNSAFE_NAME;
      else if (CreateDirectoryW(path.c_str(), nullptr)) madeFolders.push_back(path);
      path += L'/';
    }
    if (FAILED(failure)) break;
    if (folderEntry) {
      ++extracted;
      continue;
    }
    std::wstring target = path + parts.back();
    BYTE local[30];
    // The local header must agree with the directory on flags and method, and only stored (0) and
    // deflated (8) data is handled. Otherwise the entry is passed over and the rest goes on.
    if (FAILED(Seek(entry.localHeaderOffset)) || ReadExact(local, 30) != S_OK || U32(local) != kLocalSignature ||
        U16(local + 6) != entry.flags || U16(local + 8) != entry.method ||
        (entry.method != 0 && entry.method != 8))
      continue;
    // With flag bit 8 set, checksum and sizes follow the data and the local header may hold zeros,
    // so they are compared only when it is clear.
    if (!(entry.flags & 8) && (U32(local + 14) != entry.crc32 || U32(local + 18) != entry.compressedSize ||
                               U32(local + 22) != entry.uncompressedSize))
      continue;
    LARGE_INTEGER skip;
    // Uses the lengths from the local header, since its extra field may differ in size from the
    // one in the directory.
    skip.QuadPart = U16(local + 26) + U16(local + 28);
    if (!SetFilePointerEx(m_file, skip, nullptr, FILE_CURRENT)) continue;
    std::wstring part = target + L".mcpart";
    // CREATE_NEW fails if the part file already exists, so a file of that name is neither
    // overwritten nor later deleted; the entry is passed over.
    HANDLE output = CreateFileW(part.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) continue;
    HRESULT entryResult = WriteEntry(entry, output, handle, total, written);
    // Must come before the rename or delete, which the open handle's share mode would block.
    CloseHandle(output);
    // Recorded before the result is checked, so a half-written part file is deleted too.
    staged.emplace_back(part, target);
    if (FAILED(entryResult)) {
      failure = entryResult;
      break;
    }
    ++extracted;
  }
  // Existing targets are replaced only here, after every entry has been gone through. A failed
  // rename drops its part file and lowers the count, but files already renamed stay.
  if (SUCCEEDED(failure)) {
    for (const auto& file : staged)
      if (!MoveFileExW(file.first.c_str(), file.second.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(file.first.c_str());
        --extracted;
      }
    // The count covers folder entries and renamed files. One is enough for success, even if other
    // entries were passed over.
    return extracted > 0 ? S_OK : E_FAIL;
  }
  for (const auto& file : staged) DeleteFileW(file.first.c_str());
  // Goes in reverse order of creation so that inner folders go before outer ones: "a/b" before
  // "a". RemoveDirectoryW removes only empty folders.
  for (auto made = madeFolders.rbegin(); made != madeFolders.rend(); ++made) RemoveDirectoryW(made->c_str());
  return failure;
}
