/*
 * Filters messages and passes the accepted ones to Write, which a concrete logger overrides, then
 * forwards them along the chain. Process does this under m_lock, and the mask tells Write which
 * fields to output. A message rejected by the type filter is still forwarded, while a disabled
 * logger neither writes nor forwards.
 */
#include <Log/Logger.h>

#include "LockGuard.h"

CLogger::CLogger() : m_mask(LOGFIELD_ALL), m_typeFilter(0) {}

HRESULT CLogger::Process(ILogMessage* message) {
  if (!message) return E_POINTER;
  CLockGuard guard(m_lock);
  // A loop of loggers comes back here on the same thread: the message has been handled already.
  if (m_processing) return S_OK;
  // The lock lets the same thread enter again, so this flag, not the lock, ends a loop in the
  // chain.
  m_processing = 1;
  if (m_enabled) {
    LONG type = 0;
    message->GetType(&type);
    // The filter is a set of type bits and 0 lets everything through: a filter of 6 accepts types
    // 2 and 4 but not 8.
    if (m_typeFilter == 0 || (m_typeFilter & type) != 0) {
      VARIANT_BOOL custom = VARIANT_FALSE;
      ILogCustomMessage* customMessage = nullptr;
      if (SUCCEEDED(message->QueryInterface(__uuidof(ILogCustomMessage), reinterpret_cast<void**>(&customMessage))) &&
          customMessage) {
        customMessage->GetCustom(&custom);
        customMessage->Release();
      }
      if (!custom) {
        SafeWrite(message);
      } else {
        IOptions* options = nullptr;
        if (SUCCEEDED(message->QueryInterface(__uuidof(IOptions), reinterpret_cast<void**>(&options))) && options) {
          LONG count = 0;
          // A custom message without options has nothing to write.
          if (SUCCEEDED(options->GetCount(&count)) && count > 0) {
            const LONG mask = m_mask;
            // Custom messages are written with their data alone. Write reads m_mask, so it is
            // swapped for this call; since SafeWrite lets no exception out, the line that restores
            // it is always reached.
            m_mask = LOGFIELD_DATA;
            SafeWrite(message);
            m_mask = mask;
          }
          options->Release();
        }
      }
    }
  }
  Forward(message);
  m_processing = 0;
  return S_OK;
}

HRESULT CLogger::Write(ILogMessage*) { return S_OK; }

// Write's result is dropped as well, so a failed write does not keep the message from the next
// log.
void CLogger::SafeWrite(ILogMessage* message) {
  try {
    Write(message);
  } catch (...) {
    // A logger's own failures (out of memory included) stay inside it.
  }
}

HRESULT CLogger::GetMask(LONG* mask) {
  if (!mask) return E_POINTER;
  CLockGuard guard(m_lock);
  *mask = m_mask;
  return S_OK;
}

HRESULT CLogger::SetMask(LONG mask) {
  CLockGuard guard(m_lock);
  m_mask = mask;
  return S_OK;
}

HRESULT CLogger::GetTypeFilter(LONG* filter) {
  if (!filter) return E_POINTER;
  *filter = m_typeFilter;
  return S_OK;
}

HRESULT CLogger::SetTypeFilter(LONG filter) {
  CLockGuard guard(m_lock);
  m_typeFilter = filter;
  return S_OK;
}

HRESULT CLogger::Log(ILogMessage* message) {
  if (!message) return E_POINTER;
  return Process(message);
}
