/*
 * Hands each message to Process and returns S_OK whatever the outcome.
 */
#include <Log/LogCallbackImpl.h>

CLogCallbackImpl::~CLogCallbackImpl() = default;

HRESULT CLogCallbackImpl::OnLog(ILogMessage* message) {
  Process(message);
  return S_OK;
}
