// A container of named properties and named child containers.
#pragma once

#include <SysInfo/DxDiag.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// Starts with one reference that belongs to its creator. The setters are not part of the
// interface, so callers who receive an IDxDiagContainer can only read.
class DxDiagContainer : public IDxDiagContainer {
 public:
  DxDiagContainer() : m_refs(1) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetNumberOfChildContainers(DWORD* count) override;
  STDMETHODIMP EnumChildContainerNames(DWORD index, LPWSTR name, DWORD size) override;
  STDMETHODIMP GetChildContainer(LPCWSTR name, IDxDiagContainer** container) override;
  STDMETHODIMP GetNumberOfProps(DWORD* count) override;
  STDMETHODIMP EnumPropNames(DWORD index, LPWSTR name, DWORD size) override;
  STDMETHODIMP GetProp(LPCWSTR name, VARIANT* value) override;

  // Empty text is not stored: the property is absent.
  void SetString(const std::wstring& name, const std::wstring& value);
  void SetDWord(const std::wstring& name, DWORD value);
  void SetLong(const std::wstring& name, LONG value);
  void SetBool(const std::wstring& name, bool value);
  // Takes the child's reference.
  void AddChild(const std::wstring& name, DxDiagContainer* child);

 private:
  // Private, so instances live on the heap and end through Release.
  virtual ~DxDiagContainer();
  // The type decides which field counts: text for VT_BSTR, number for the others, with a boolean
  // kept as 1 or 0.
  struct Prop {
    VARTYPE type;
    std::wstring text;
    LONG number;
  };
  volatile LONG m_refs;
  // Insertion order is kept, and it is the index order of the enumeration methods.
  std::vector<std::pair<std::wstring, Prop>> m_props;
  // Each pointer stands for one reference owned by this container.
  std::vector<std::pair<std::wstring, DxDiagContainer*>> m_children;
};
