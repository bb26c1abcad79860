// One persisted options object per output type: what the recording graph of that type needs
// (compressors, codecs, bitrates, picture format). The provider lists them and finds them by type.
#pragma once

#include <Runtime/SeriallizeBase.h>

class COptionsProvider;

// Output types, as stored in settings and project files.
enum OutputType {
  OutputTypeAvi = 0,
  OutputTypeImages = 1,
  OutputTypeQuickTime = 2,
  OutputTypeWmv = 3,
  OutputTypeMp4 = 4,
  OutputTypeMpeg2 = 5,
  OutputTypeFlv = 6,
  OutputTypeMkv = 7,
  OutputTypeM2ts = 8,
  OutputTypeAvchd = 9,
  OutputTypeVc1Hd = 10,
};

// Base of the options of one output type; element name "Options". Writes and reads nothing itself.
class COptions : public CSeriallizeBase {
 public:
  static const int kTextLength = 260;

  // Registers the object with owner when one is given.
  COptions(int type, LPCWSTR description, LPCWSTR extensions, COptionsProvider* owner);
  // Unregisters the object from its owner.
  ~COptions() override;

  // Copies the values of source when it has the same type: each class copies its own values, then
  // the base fills Description and Extensions where this object's are empty. flag is not used.
  virtual void Assign(const COptions* source, BOOL flag);

  int GetType() const { return Type; }
  LPCWSTR GetDescription() const { return Description; }
  LPCWSTR GetExtensions() const { return Extensions; }
  COptionsProvider* GetOwner() const { return Owner; }

  // The output type.
  int Type;
  // Display name of the format; empty when none is given.
  WCHAR Description[kTextLength];
  // File extensions with their dots, separated by semicolons.
  WCHAR Extensions[kTextLength];
  // The provider that lists the object (not owned), or null.
  COptionsProvider* Owner;

 protected:
  // The element to write into: element itself when it is named "Options", else a new child
  // "Options". Holds one reference for the caller; null when it cannot be made.
  static IXMLDOMElement* ElementToWrite(IXMLDOMDocument* document, IXMLDOMElement* element);
  // The element to read from: element itself when it is named "Options" (any case), else its first
  // child "Options". Holds one reference for the caller; null when there is none.
  static IXMLDOMElement* ElementToRead(IXMLDOMElement* element);
  // The child's integer replaces value when the child exists.
  static void ReadInt(IXMLDOMElement* element, LPCWSTR name, int& value);
};
