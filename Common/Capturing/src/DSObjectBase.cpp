/*
 * Supplies base defaults: COM initialised on the constructing thread, ownership on, no interfaces
 * offered.
 */
#include <Capturing/DSObjectBase.h>

DSObjectBase::DSObjectBase() : m_owner(true) { CoInitialize(nullptr); }

void DSObjectBase::Free() {}

HRESULT DSObjectBase::QueryInterface(REFIID, void** ppv) {
  if (ppv) *ppv = nullptr;
  return E_NOINTERFACE;
}

DSObjectBase::~DSObjectBase() = default;
