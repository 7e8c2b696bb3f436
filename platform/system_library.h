// A library of the system's opened at run time by its soname, and its functions looked up
// by name: how the window backend takes SDL2 and the headless shot libpng, so that a run
// that needs neither loads neither.
#pragma once

#include <dlfcn.h>

#include <string>

// Opens `soname` for good; nullptr, with the loader's reason in `error`, when it cannot.
inline void* OpenSystemLibrary(const char* soname, std::string& error) {
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    error = why != nullptr ? why : soname;
  }
  return library;
}

// Looks `symbol` up in `library` (opened from `soname`); false, with the missing name in
// `error`, when the library has no such function.
inline bool LookUpFunction(void* library, const char* soname, const char* symbol, void*& function, std::string& error) {
  function = ::dlsym(library, symbol);
  if (function == nullptr) error = std::string(soname) + " has no " + symbol;
  return function != nullptr;
}
