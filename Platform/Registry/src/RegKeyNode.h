// One key of a hive: its values in the order they were first set and its subkeys ordered by folded name.
#pragma once

#include <Win32/WinTypes.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mc::registry {

struct RegValue {
  std::wstring name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

class RegKeyNode {
 public:
  // Keys nest at most this deep below the hive's root; a deeper hive file is damaged.
  static constexpr size_t kMaxDepth = 512;

  explicit RegKeyNode(std::wstring name = std::wstring());
  ~RegKeyNode();
  RegKeyNode(const RegKeyNode&) = delete;
  RegKeyNode& operator=(const RegKeyNode&) = delete;

  const std::wstring& Name() const { return name_; }
  ULONGLONG LastWriteTime() const { return lastWrite_; }
  void Touch();

  RegKeyNode* FindChild(const std::wstring& name);
  const RegKeyNode* FindChild(const std::wstring& name) const;
  // Follows the path below this key; null when a component is missing.
  RegKeyNode* FindPath(const std::vector<std::wstring>& path, size_t count);
  const RegKeyNode* FindPath(const std::vector<std::wstring>& path, size_t count) const;
  // Creates the missing keys of the path; created tells whether the last one is new.
  RegKeyNode* CreatePath(const std::vector<std::wstring>& path, bool& created, bool touch = true);
  bool RemoveChild(const std::wstring& name);
  void ClearChildren();
  size_t ChildCount() const { return children_.size(); }
  // Children in enumeration order.
  std::vector<const RegKeyNode*> Children() const;

  const RegValue* FindValue(const std::wstring& name) const;
  void SetValue(const std::wstring& name, DWORD type, std::vector<BYTE> data);
  bool RemoveValue(const std::wstring& name);
  void ClearValues();
  const std::vector<RegValue>& Values() const { return values_; }

  // Hive file text; Parse returns null on malformed text.
  std::string Serialize() const;
  static std::unique_ptr<RegKeyNode> Parse(const std::string& text);

 private:
  void SerializeKey(std::string& out, const std::string& path) const;

  std::wstring name_;
  ULONGLONG lastWrite_ = 0;
  std::map<std::wstring, std::unique_ptr<RegKeyNode>> children_;
  std::vector<RegValue> values_;
};

}  // namespace mc::registry
