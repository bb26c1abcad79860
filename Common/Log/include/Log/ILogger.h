// Loggers: filter messages by type and write the fields selected by a field mask.
#pragma once

#include <Log/ILogMessage.h>

// Field-mask bits of ILogger::SetMask.
enum : LONG {
  LOGFIELD_MESSAGE = 1,
  LOGFIELD_TIME = 2,
  LOGFIELD_TYPE = 4,
  LOGFIELD_SOURCE = 8,
  LOGFIELD_TARGET = 16,
  LOGFIELD_LINE = 32,
  LOGFIELD_HRESULT = 64,
  LOGFIELD_DATA = 128,
  LOGFIELD_HIDE_INFORMATION = 256,
  LOGFIELD_HIDE_ZERO_HRESULT = 512,
  LOGFIELD_ALL = 1023,
};

// The face through which a logger receives messages forwarded by another one.
// {373C0B30-6980-4712-8FB1-079101E49844}
MC_INTERFACE_IID(ILogCallback, 0x373C0B30, 0x6980, 0x4712, 0x8F, 0xB1, 0x07, 0x91, 0x01, 0xE4, 0x98, 0x44);
struct ILogCallback : public IUnknown {
  STDMETHOD(OnLog)(ILogMessage* message) = 0;
};

// {9069F00B-4B5C-446B-833A-19763537AB7D}
MC_INTERFACE_IID(ILog, 0x9069F00B, 0x4B5C, 0x446B, 0x83, 0x3A, 0x19, 0x76, 0x35, 0x37, 0xAB, 0x7D);
struct ILog : public IUnknown {
  // The one logger that receives every message after this one; null clears.
  STDMETHOD(SetNextLog)(ILogCallback* next) = 0;
  STDMETHOD(GetEnabled)(VARIANT_BOOL* enabled) = 0;
  STDMETHOD(SetEnabled)(VARIANT_BOOL enabled) = 0;
};

// {55CA6A65-B404-44F6-A3CA-70C25BD2E4E8}
MC_INTERFACE_IID(ILogger, 0x55CA6A65, 0xB404, 0x44F6, 0xA3, 0xCA, 0x70, 0xC2, 0x5B, 0xD2, 0xE4, 0xE8);
struct ILogger : public ILog {
  STDMETHOD(GetMask)(LONG* mask) = 0;
  STDMETHOD(SetMask)(LONG mask) = 0;
  STDMETHOD(GetTypeFilter)(LONG* filter) = 0;
  // 0 lets every type pass; otherwise a message passes when its type shares a bit with the filter.
  STDMETHOD(SetTypeFilter)(LONG filter) = 0;
  STDMETHOD(Log)(ILogMessage* message) = 0;
};

// {6C1E025F-75B2-4D8C-B98B-C02E5DECE645}
MC_INTERFACE_IID(ITraceLog, 0x6C1E025F, 0x75B2, 0x4D8C, 0xB9, 0x8B, 0xC0, 0x2E, 0x5D, 0xEC, 0xE6, 0x45);
struct ITraceLog : public ILogger {};

// {627CA951-78D0-4982-B01C-B6F0187F3BCE}
MC_INTERFACE_IID(IFileLog, 0x627CA951, 0x78D0, 0x4982, 0xB0, 0x1C, 0xB6, 0xF0, 0x18, 0x7F, 0x3B, 0xCE);
struct IFileLog : public ILogger {
  // The logger's own file name, null when none; valid until the file changes.
  STDMETHOD_(LPCWSTR, GetFile)() = 0;
  STDMETHOD(SetFile)(LPCWSTR path) = 0;
};

// {80718108-7280-45DA-9F68-48E4CCBC9794}
MC_INTERFACE_IID(IXmlLog, 0x80718108, 0x7280, 0x45DA, 0x9F, 0x68, 0x48, 0xE4, 0xCC, 0xBC, 0x97, 0x94);
struct IXmlLog : public IFileLog {
  STDMETHOD(GetIndent)(VARIANT_BOOL* indent) = 0;
  STDMETHOD(SetIndent)(VARIANT_BOOL indent) = 0;
};
