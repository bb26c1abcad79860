/*
 * Stores byte blobs or interface pointers under GUID keys for a resource. Set builds an entry
 * before taking the lock and then swaps it in, Get copies it out, and Clear drops what an entry
 * holds. The map owns one reference for each stored interface.
 */
#include "CPrivateData.h"

#include <Direct3D9/d3d9types.h>

CPrivateData::~CPrivateData() {
  for (auto& e : m_entries) Clear(e.second);
}

void CPrivateData::Clear(Entry& entry) {
  if (entry.unknown) entry.unknown->Release();
  entry.unknown = nullptr;
  entry.bytes.clear();
}

HRESULT CPrivateData::Set(REFGUID guid, const void* data, DWORD size, DWORD flags) {
  if (!data && size) return D3DERR_INVALIDCALL;
  Entry entry;
  if (flags & D3DSPD_IUNKNOWN) {
    if (size != sizeof(IUnknown*) || !data) return D3DERR_INVALIDCALL;
    entry.unknown = *static_cast<IUnknown* const*>(data);
    // Taking the new reference before the old entry is cleared keeps an object alive when it is
    // set again under the same key.
    if (entry.unknown) entry.unknown->AddRef();
  } else {
    entry.bytes.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
  }
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_entries.find(guid);
  if (it != m_entries.end()) {
    // Entry has no destructor, so the old interface must be released by hand before it is
    // overwritten.
    Clear(it->second);
    it->second = std::move(entry);
  } else {
    m_entries.emplace(guid, std::move(entry));
  }
  return D3D_OK;
}

HRESULT CPrivateData::Get(REFGUID guid, void* data, DWORD* size) {
  if (!size) return D3DERR_INVALIDCALL;
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_entries.find(guid);
  if (it == m_entries.end()) return D3DERR_NOTFOUND;
  const Entry& e = it->second;
  const DWORD needed = e.unknown ? sizeof(IUnknown*) : static_cast<DWORD>(e.bytes.size());
  // A null buffer is a size query.
  if (!data) {
    *size = needed;
    return D3D_OK;
  }
  if (*size < needed) {
    *size = needed;
    return D3DERR_MOREDATA;
  }
  if (e.unknown) {
    // The caller receives a reference of its own and must release it.
    e.unknown->AddRef();
    *static_cast<IUnknown**>(data) = e.unknown;
  } else if (needed) {
    std::memcpy(data, e.bytes.data(), needed);
  }
  *size = needed;
  return D3D_OK;
}

HRESULT CPrivateData::Free(REFGUID guid) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_entries.find(guid);
  if (it == m_entries.end()) return D3DERR_NOTFOUND;
  Clear(it->second);
  m_entries.erase(it);
  return D3D_OK;
}
