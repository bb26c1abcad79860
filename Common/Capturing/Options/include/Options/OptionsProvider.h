// The options objects of all output types, in registration order; deletes them when it goes.
#pragma once

#include <Options/Options.h>

#include <vector>

class COptionsProvider {
 public:
  // Creates the options of the eleven output types in type order, each registered here.
  COptionsProvider();
  COptionsProvider(const COptionsProvider&) = delete;
  COptionsProvider& operator=(const COptionsProvider&) = delete;
  // Deletes every registered object.
  virtual ~COptionsProvider();

  // The first registered object of that output type, else null.
  COptions* FindOptions(int type) const;
  int GetOptionsCount() const { return static_cast<int>(m_options.size()); }
  // The object at that position in registration order, or null.
  COptions* GetOptionsAt(int index) const;

  // Called by the options objects themselves when they are made and destroyed.
  void RegisterOptions(COptions* options);
  void UnregisterOptions(COptions* options);

 private:
  std::vector<COptions*> m_options;
};
