/*
 * Finds a shared library's function by name, opening the library when first asked. The handles sit
 * in one list shared by all callers and are not closed here, so returned pointers stay usable.
 * Failures end the run or throw instead of returning null.
 */
#include "find/late_library.h"

#include <dlfcn.h>

#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "cli/program_frame.h"

namespace vesk {

void* lateFunction(const char* soname, const char* name) {
  // The libraries loaded so far, by soname.
  static std::mutex mutex;
  static std::vector<std::pair<std::string, void*>> loaded;
  // Held through dlopen as well, so threads that ask together for a new soname load and list it
  // once.
  const std::lock_guard<std::mutex> lock(mutex);
  void* library = nullptr;
  for (const auto& [loadedName, handle] : loaded) {
    if (loadedName == soname) library = handle;
  }
  if (library == nullptr) {
    // RTLD_NOW makes an unresolved symbol fail here, with a message, not in a later call.
    library = ::dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
      const std::string why = ::dlerror();
      // A library that finds no room is memory that ran out.
      if (why.find("failed to map segment") != std::string::npos ||
          why.find("Cannot allocate memory") != std::string::npos) {
        throw std::bad_alloc();
      }
      failRun("cannot load " + std::string(soname) + " (" + why + ")");
    }
    loaded.emplace_back(soname, library);
  }
  void* function = ::dlsym(library, name);
  if (function == nullptr) {
    failRun(std::string("cannot load ") + name + " from " + soname + " (" + ::dlerror() + ")");
  }
  return function;
}

}  // namespace vesk
