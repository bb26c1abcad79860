// Base of the holders of DirectShow objects: an ownership flag, a release hook and an interface query.
#pragma once

#include <DirectShow/DShow.h>

class DSObjectBase {
 public:
  // Initialises COM on the calling thread.
  DSObjectBase();
  DSObjectBase(const DSObjectBase&) = delete;
  DSObjectBase& operator=(const DSObjectBase&) = delete;

  // Releases what the holder keeps; the base keeps nothing.
  virtual void Free();
  // Asks the held object for an interface; the base answers E_NOINTERFACE.
  virtual HRESULT QueryInterface(REFIID riid, void** ppv);
  virtual ~DSObjectBase();

  bool IsOwner() const { return m_owner; }

 protected:
  // For filter holders: whether the held filter is released when the holder is destroyed.
  bool m_owner;
};
