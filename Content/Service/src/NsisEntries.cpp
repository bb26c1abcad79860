/*
 * Gives an installer script numbered handles for engine callbacks. NsisEnter has to run first in
 * an entry, because it saves the stack and variable pointers from which NsisStack builds its
 * objects. Creating a callback pushes a number, which later calls pop and look up in a map guarded
 * by a mutex, so a stale number finds nothing. Events come back through NsisOperationCallback,
 * which pushes onto the same stack and runs the script function.
 */
#include <Content/NsisEntries.h>

#include <Content/CBlockTable.h>
#include <Content/CContentService.h>
#include <Win32/ModuleApi.h>

#include <map>
#include <mutex>

namespace {

struct ModuleState {
  int stringSize = 1024;
  char* variables = nullptr;
  nsis_stack_t** top = nullptr;
};

ModuleState g_state;
std::mutex g_recordsLock;
std::map<LONG_PTR, NSIS_CALLBACK*> g_records;
LONG_PTR g_nextRecord = 0x4E00;

UINT_PTR IgnoreEvent(enum NSPIM) { return 0; }

HMODULE ThisModule() {
  HMODULE module = nullptr;
  // The unchanged reference count means no FreeLibrary is owed for this handle.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

// The callback behind every installer handle: the text or value, then the code, on the stack; then
// the script function.
LONG WINAPI NsisOperationCallback(LONG code, LONG_PTR value, void* userData) {
  auto record = static_cast<NSIS_CALLBACK*>(userData);
  CNsisStack stack = NsisStack();
  // For these three codes the value is a pointer to text, and a null pointer becomes an empty
  // string. Codes arrive counted from CBM_START.
  if (code == CBM_STATUS - CBM_START || code == CBM_ERROR - CBM_START || code == CBM_PROCESS_RUNNING - CBM_START)
    stack.PushString(value ? reinterpret_cast<const wchar_t*>(value) : L"");
  else
    stack.PushInt(value);
  stack.PushInt(code);
  // Script addresses count from one and segments from zero, hence the subtraction.
  if (record->pExtra != nullptr && record->pExtra->ExecuteCodeSegment != nullptr)
    record->pExtra->ExecuteCodeSegment(static_cast<int>(record->nFunction - 1), record->hwndParent);
  return 0;
}

}  // namespace

void NsisEnter(int stringSize, char* variables, nsis_stack_t** top, extra_parameters* extra, bool clearError) {
  g_state.stringSize = stringSize;
  g_state.variables = variables;
  g_state.top = top;
  if (clearError && extra != nullptr && extra->exec_flags != nullptr) extra->exec_flags->exec_error = 0;
}

CNsisStack NsisStack() { return CNsisStack(g_state.stringSize, g_state.variables, g_state.top); }

void NsisSetError(extra_parameters* extra) {
  if (extra != nullptr && extra->exec_flags != nullptr) extra->exec_flags->exec_error = 1;
}

NSIS_CALLBACK* NsisPopRecord() {
  LONG_PTR number = NsisStack().PopInt();
  std::lock_guard<std::mutex> guard(g_recordsLock);
  auto found = g_records.find(number);
  return found == g_records.end() ? nullptr : found->second;
}

void NsisCreateCallback(CContentService* engine, HWND parent, extra_parameters* extra) {
  if (extra != nullptr && extra->RegisterPluginCallback != nullptr)
    extra->RegisterPluginCallback(ThisModule(), &IgnoreEvent);
  CNsisStack stack = NsisStack();
  // The flag lies on top, so a script pushes the function address first and the flag last.
  BOOL async = stack.PopInt() != 0;
  auto record = new NSIS_CALLBACK{parent, nullptr, stack.PopInt(), extra};
  if (FAILED(engine->CreateCallback(&record->hCallback, &NsisOperationCallback, record, async))) {
    // The record is not in the map yet, so a failure has to free it here, and no number is pushed.
    NsisSetError(extra);
    if (record->hCallback) engine->FreeCallback(&record->hCallback);
    delete record;
    return;
  }
  LONG_PTR number;
  {
    std::lock_guard<std::mutex> guard(g_recordsLock);
    number = ++g_nextRecord;
    g_records[number] = record;
  }
  stack.PushInt(number);
}

void NsisCancelCallback(CContentService* engine) {
  NSIS_CALLBACK* record = NsisPopRecord();
  if (record != nullptr && engine->IsOwnBlock(record->hCallback)) engine->CancelCallback(record->hCallback);
}

void NsisFreeCallback(CContentService* engine) {
  LONG_PTR number = NsisStack().PopInt();
  NSIS_CALLBACK* record = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_recordsLock);
    auto found = g_records.find(number);
    if (found == g_records.end()) return;
    record = found->second;
    // Taken out under the lock before the handle is freed, so a second free with this number
    // returns early.
    g_records.erase(found);
  }
  engine->FreeCallback(&record->hCallback);
  delete record;
}
