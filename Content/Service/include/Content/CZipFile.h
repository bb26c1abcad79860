// Reader and extractor of zip archives (single disk, no ZIP64): stored and deflated entries.
// Extraction is all or nothing: entries are written beside their targets and moved into place only
// when every entry was read whole, matched its CRC-32 and stayed inside the destination folder.
#pragma once

#include <Win32/WinTypes.h>

#include <string>
#include <vector>

class CContentService;

struct ZIP_CENTRAL_ENTRY {
  DWORD signature;
  WORD versionMadeBy;
  WORD versionNeeded;
  WORD flags;
  WORD method;
  WORD time;
  WORD date;
  DWORD crc32;
  DWORD compressedSize;
  DWORD uncompressedSize;
  WORD diskStart;
  WORD internalAttributes;
  DWORD externalAttributes;
  DWORD localHeaderOffset;
  WCHAR name[260];
  bool nameTooLong;
};

// Result of an archive holding an entry whose data does not match its CRC-32.
#define ZIP_E_CRC ((HRESULT)0x80070017L)
// Result of an archive holding an entry whose name leaves the destination or that is a link or a
// special file.
#define ZIP_E_UNSAFE_NAME ((HRESULT)0x800700A1L)

class CZipFile {
 public:
  // The engine posts the progress of handles it owns; null posts nothing.
  explicit CZipFile(CContentService* engine = nullptr);
  virtual ~CZipFile();
  CZipFile(const CZipFile&) = delete;
  CZipFile& operator=(const CZipFile&) = delete;

  HRESULT Open(const wchar_t* path);
  // The destination gets a separator when it ends without one. S_OK when at least one entry was
  // extracted; E_FAIL when none was; ZIP_E_CRC or ZIP_E_UNSAFE_NAME (nothing written) for a damaged
  // or unsafe archive.
  HRESULT ExtractAll(HANDLE handle, const wchar_t* folder);
  void Close();

 private:
  HRESULT ReadExact(void* buffer, DWORD size);
  HRESULT Seek(ULONGLONG offset);
  HRESULT ReadDirectory(std::vector<ZIP_CENTRAL_ENTRY>& entries, ULONGLONG& total);
  // Writes the entry's data to the file; ZIP_E_CRC when it is short, fails to inflate or mismatches.
  HRESULT WriteEntry(const ZIP_CENTRAL_ENTRY& entry, HANDLE output, HANDLE handle, ULONGLONG total,
                     ULONGLONG& written);

  CContentService* m_engine;
  HANDLE m_file;
  DWORD m_endOffset;
  DWORD m_endSignature;
  WORD m_thisDisk;
  WORD m_directoryDisk;
  WORD m_diskEntries;
  WORD m_totalEntries;
  DWORD m_directorySize;
  DWORD m_directoryOffset;
};
