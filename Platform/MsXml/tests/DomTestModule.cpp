// A loadable library that links the DOM and nothing else: loading it must register the document
// class, unloading it must take the registration back.
extern "C" int McDomTestModuleLoaded() { return 1; }
