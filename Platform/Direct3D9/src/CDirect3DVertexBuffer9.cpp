/*
 * Keeps vertex data in one zero-filled block whose size is fixed at creation. Writers get a
 * pointer into the block from Lock and give it up with Unlock, while the drawing side asks
 * Contents for the same block and is turned away as long as a lock is open. The lock count is the
 * state they share, guarded by a mutex; the reference count is a separate atomic.
 */
#include "CDirect3DVertexBuffer9.h"

#include <cstring>

CDirect3DVertexBuffer9* CDirect3DVertexBuffer9::Create(mcd3d::ResourceOwner* owner, UINT length, DWORD usage,
                                                       DWORD fvf, D3DPOOL pool) {
  if (length == 0) return nullptr;
  auto* vb = new CDirect3DVertexBuffer9();
  vb->m_owner = owner;
  vb->m_desc.Format = D3DFMT_VERTEXDATA;
  vb->m_desc.Type = D3DRTYPE_VERTEXBUFFER;
  vb->m_desc.Usage = usage;
  vb->m_desc.Pool = pool;
  vb->m_desc.Size = length;
  vb->m_desc.FVF = fvf;
  // The trailing parentheses zero the block, so vertices that were not written read as zeros.
  vb->m_bits.reset(new BYTE[length]());
  // The owner must not be null here. The destructor gives this count back.
  owner->AddResource();
  return vb;
}

CDirect3DVertexBuffer9::~CDirect3DVertexBuffer9() {
  if (m_owner) m_owner->ReleaseResource();
}

STDMETHODIMP CDirect3DVertexBuffer9::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DVertexBuffer9) {
    *ppv = static_cast<IDirect3DVertexBuffer9*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDirect3DVertexBuffer9::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) CDirect3DVertexBuffer9::Release() {
  // The local copy is what gets returned, since m_refs no longer exists after the delete.
  const ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

STDMETHODIMP CDirect3DVertexBuffer9::GetDevice(IDirect3DDevice9** ppDevice) {
  if (!ppDevice) return D3DERR_INVALIDCALL;
  *ppDevice = m_owner->Device();
  (*ppDevice)->AddRef();
  return D3D_OK;
}

STDMETHODIMP CDirect3DVertexBuffer9::SetPrivateData(REFGUID refguid, const void* pData, DWORD SizeOfData,
                                                    DWORD Flags) {
  return m_private.Set(refguid, pData, SizeOfData, Flags);
}

STDMETHODIMP CDirect3DVertexBuffer9::GetPrivateData(REFGUID refguid, void* pData, DWORD* pSizeOfData) {
  return m_private.Get(refguid, pData, pSizeOfData);
}

STDMETHODIMP CDirect3DVertexBuffer9::FreePrivateData(REFGUID refguid) { return m_private.Free(refguid); }

STDMETHODIMP_(DWORD) CDirect3DVertexBuffer9::SetPriority(DWORD PriorityNew) {
  const DWORD old = m_priority;
  m_priority = PriorityNew;
  return old;
}

STDMETHODIMP_(DWORD) CDirect3DVertexBuffer9::GetPriority() { return m_priority; }

// A size of 0 locks from the offset to the end, as the real device does.
STDMETHODIMP CDirect3DVertexBuffer9::Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD) {
  // Subtracting from the size, after the offset is known to fit, avoids the wrap that adding
  // offset and size could cause. In a 100-byte buffer, offset 60 with size 50 fails because 50 is
  // more than the 40 left.
  if (!ppbData || OffsetToLock > m_desc.Size || SizeToLock > m_desc.Size - OffsetToLock) return D3DERR_INVALIDCALL;
  std::lock_guard<std::mutex> guard(m_lockState);
  // Locks are counted, so several may be open at once and each needs its own Unlock.
  ++m_locks;
  *ppbData = m_bits.get() + OffsetToLock;
  return D3D_OK;
}

STDMETHODIMP CDirect3DVertexBuffer9::Unlock() {
  std::lock_guard<std::mutex> guard(m_lockState);
  // An Unlock without a matching Lock fails and keeps the count from going negative.
  if (m_locks == 0) return D3DERR_INVALIDCALL;
  --m_locks;
  return D3D_OK;
}

STDMETHODIMP CDirect3DVertexBuffer9::GetDesc(D3DVERTEXBUFFER_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  *pDesc = m_desc;
  return D3D_OK;
}

bool CDirect3DVertexBuffer9::Contents(const BYTE** data, UINT* size) {
  std::lock_guard<std::mutex> guard(m_lockState);
  // On failure the outputs are left untouched, so the caller must check the result first. On
  // success it gets the live block, not a copy.
  if (m_locks) return false;
  *data = m_bits.get();
  *size = m_desc.Size;
  return true;
}
