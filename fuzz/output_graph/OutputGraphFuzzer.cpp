// The output element of a project file from outside, as a file-writing graph reads it (no graph is
// built): the path, also relative to the project, the size, the frame rate and the options of one
// output type. Values no output can have are refused; what the graph writes reads back into a fresh
// graph that writes the same again.
#include "ComFuzzSupport.h"
#include "FuzzSupport.h"

#include <Capturing/CBaseFileWritterGraph.h>
#include <Options/OptionsProvider.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

using fuzz::Take;

std::wstring Saved(CBaseFileWritterGraph& graph, const std::wstring& project) {
  CComPtr<IXMLDOMDocument> document = fuzz::ParseXml(L"<Output/>");
  CComPtr<IXMLDOMElement> root = fuzz::RootOf(document);
  FUZZ_CHECK(root && graph.Save(project.c_str(), document, root) == 0);
  BSTR xml = nullptr;
  root->get_xml(&xml);
  return Take(xml);
}

void CheckValues(CBaseFileWritterGraph& graph) {
  FUZZ_CHECK(graph.GetWidth() > 0 && graph.GetWidth() <= kMaxOutputSide);
  FUZZ_CHECK(graph.GetHeight() > 0 && graph.GetHeight() <= kMaxOutputSide);
  FUZZ_CHECK(graph.GetAvgFrameTime() >= 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartComWithOwnRegistry(fuzz::ScratchFolder());
  const std::string project = fuzz::ScratchFolder() + "/set";
  mkdir(project.c_str(), 0700);
  mkdir((project + "/out").c_str(), 0700);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::ScratchFolder() + "/output.xml";
  fuzz::WriteFile(input, data, size);
  CComPtr<IXMLDOMDocument> document = fuzz::LoadXmlFile(fuzz::Widen(input));
  CComPtr<IXMLDOMElement> root = fuzz::RootOf(document);
  if (!root) return 0;
  const std::wstring project = fuzz::Widen(fuzz::ScratchFolder() + "/set/project.set");

  // The output type is taken from the input's size, so that each type's options are reached.
  COptionsProvider first, second;
  const int index = static_cast<int>(size % static_cast<size_t>(first.GetOptionsCount()));
  CBaseFileWritterGraph graph(nullptr), again(nullptr);
  graph.SetOptions(first.GetOptionsAt(index));
  again.SetOptions(second.GetOptionsAt(index));

  FUZZ_CHECK(graph.Load(project.c_str(), root) == 0);
  CheckValues(graph);
  const std::wstring written = Saved(graph, project);

  CComPtr<IXMLDOMDocument> copy = fuzz::ParseXml(written);
  CComPtr<IXMLDOMElement> copyRoot = fuzz::RootOf(copy);
  FUZZ_CHECK(copyRoot && again.Load(project.c_str(), copyRoot) == 0);
  CheckValues(again);
  FUZZ_CHECK(Saved(again, project) == written);
  return 0;
}
