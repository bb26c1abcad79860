/*
 * Forms one link in a chain of logs: a message given to Process is handed to the next log, whose
 * reference this object holds. Forwarding from Process happens under m_lock, so the chain cannot
 * be changed meanwhile. A disabled log forwards nothing, which also silences the logs behind it.
 */
#include <Log/Log.h>

#include "LockGuard.h"

CLog::CLog() : m_nextLog(nullptr), m_enabled(1), m_processing(0) { InitializeCriticalSection(&m_lock); }

CLog::~CLog() {
  if (m_nextLog) m_nextLog->Release();
  DeleteCriticalSection(&m_lock);
}

HRESULT CLog::Process(ILogMessage* message) {
  if (!message) return E_POINTER;
  CLockGuard guard(m_lock);
  Forward(message);
  return S_OK;
}

void CLog::Forward(ILogMessage* message) {
  if (m_enabled && m_nextLog) m_nextLog->OnLog(message);
}

HRESULT CLog::SetNextLog(ILogCallback* next) {
  // Casting to void* yields the address of the complete object, so the two compare equal even when
  // they are pointers to different base classes.
  if (next && dynamic_cast<void*>(next) == dynamic_cast<void*>(this)) return E_INVALIDARG;
  CLockGuard guard(m_lock);
  if (next == m_nextLog) return S_OK;
  if (next) next->AddRef();
  if (m_nextLog) m_nextLog->Release();
  m_nextLog = next;
  return S_OK;
}

HRESULT CLog::GetEnabled(VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = m_enabled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLog::SetEnabled(VARIANT_BOOL enabled) {
  CLockGuard guard(m_lock);
  // Only VARIANT_TRUE (-1) enables the log; any other value, 1 included, disables it.
  m_enabled = enabled == VARIANT_TRUE ? 1 : 0;
  return S_OK;
}
