// Private data of a Direct3D resource (SetPrivateData and friends).
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include <Win32/Unknown.h>

class CPrivateData {
 public:
  CPrivateData() = default;
  ~CPrivateData();
  CPrivateData(const CPrivateData&) = delete;
  CPrivateData& operator=(const CPrivateData&) = delete;

  HRESULT Set(REFGUID guid, const void* data, DWORD size, DWORD flags);
  HRESULT Get(REFGUID guid, void* data, DWORD* size);
  HRESULT Free(REFGUID guid);

 private:
  struct Entry {
    std::vector<BYTE> bytes;
    IUnknown* unknown = nullptr;  // one reference held when set with D3DSPD_IUNKNOWN
  };
  static void Clear(Entry& entry);

  std::mutex m_lock;
  std::map<GUID, Entry> m_entries;
};
