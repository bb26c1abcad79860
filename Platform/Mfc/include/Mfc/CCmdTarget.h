// Objects with a message map: a table per class, chained to the base class's table, that binds window
// messages, commands and notifications to member functions.
#pragma once

#include <Mfc/CObject.h>

class CCmdTarget;
struct tagNMHDR;

// One call through a message map: the message with its parameters, the command id and notification
// code for commands and notifications, the notification's extra data and where the result goes.
struct AFX_MSGCALL {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  UINT nID;
  UINT nCode;
  void* pExtra;
  LRESULT* pResult;
};

// Returns TRUE when the message counts as handled.
typedef BOOL (*AFX_PMSG)(CCmdTarget* target, const AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;        // window message, WM_COMMAND, WM_NOTIFY, or one of them plus WM_REFLECT_BASE
  UINT nCode;           // control notification code (compared on its low word)
  UINT nID;             // first control id
  UINT nLastID;         // last control id
  const UINT* pnRegistered;  // ON_REGISTERED_MESSAGE: the variable that holds the message number
  AFX_PMSG pfn;         // null ends the table
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Extra data of a WM_NOTIFY routed as a command.
struct AFX_NOTIFY {
  LRESULT* pResult;
  tagNMHDR* pNMHDR;
};

class CCmdTarget : public CObject {
 public:
  // Routes a command (nCode low word: the notification code, high word: WM_COMMAND when 0, or
  // WM_NOTIFY, or either plus WM_REFLECT_BASE) through this object's message map.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

  virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
  static const AFX_MSGMAP* PASCAL GetThisMessageMap();

 protected:
  // The first entry for the message in the tables of this class and its bases.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;
};

#define DECLARE_MESSAGE_MAP()                          \
 protected:                                            \
  static const AFX_MSGMAP* PASCAL GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;
