// The installer entries shared by the content service libraries: the module state that every entry
// sets, and the installer callback records. A record is known to the script by a number from a
// table; numbers the table does not hold are refused.
#pragma once

#include <Content/CNsisStack.h>
#include <Content/NsisPlugin.h>

class CContentService;

struct NSIS_CALLBACK {
  HWND hwndParent;
  HANDLE hCallback;
  LONG_PTR nFunction;
  extra_parameters* pExtra;
};

// Keeps the installer's string size, variables and stack top for the stack functions and the
// callbacks; clears the error flag when asked.
void NsisEnter(int stringSize, char* variables, nsis_stack_t** top, extra_parameters* extra, bool clearError);
CNsisStack NsisStack();
void NsisSetError(extra_parameters* extra);
// Pops a record number; null when it is not a live record.
NSIS_CALLBACK* NsisPopRecord();

void NsisCreateCallback(CContentService* engine, HWND parent, extra_parameters* extra);
void NsisCancelCallback(CContentService* engine);
void NsisFreeCallback(CContentService* engine);
