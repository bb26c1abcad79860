// The installer plug-in interface of 8-bit installers (its stack entry type is nsis_stack_t here: the C
// library already has a stack_t): the string stack, the variables and the
// extra parameters that every plug-in entry receives.
#pragma once

#include <Win32/WinTypes.h>

typedef struct _stack_t {
  struct _stack_t* next;
  char text[1];  // as long as the installer's string size
} nsis_stack_t;

typedef struct {
  int autoclose;
  int all_user_var;
  int exec_error;
  int abort;
  int exec_reboot;
  int reboot_called;
  int XXX_cur_insttype;
  int plugin_api_version;
  int silent;
  int instdir_error;
  int rtl;
  int errlvl;
  int alter_reg_view;
  int status_update;
} exec_flags_t;

enum NSPIM { NSPIM_UNLOAD, NSPIM_GUIUNLOAD };
typedef UINT_PTR (*NSISPLUGINCALLBACK)(enum NSPIM);

typedef struct {
  exec_flags_t* exec_flags;
  int (*ExecuteCodeSegment)(int position, HWND parent);
  void (*validate_filename)(char* name);
  int (*RegisterPluginCallback)(HMODULE module, NSISPLUGINCALLBACK callback);
} extra_parameters;

// The form of every plug-in entry.
typedef void (*NsisEntry)(HWND parent, int stringSize, char* variables, nsis_stack_t** stackTop, extra_parameters* extra);
