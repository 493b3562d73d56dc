#pragma once

// The shared libraries that only some of vesk-find's runs need (cfitsio for
// FITS tables and target lists, cairo and fontconfig for the charts), loaded
// by the first call of one of their functions rather than with the program,
// so that a query that writes CSV starts as fast as vesk does. The program
// links stubs of their functions (late_cfitsio.cc, late_cairo.cc), each of
// which finds the real function on its first call. A function of theirs
// that vesk-find begins to call needs a stub there too: without one the
// program's link fails, naming it.

namespace vesk {

// The function name of the shared library soname (loaded once, on the first
// call); ends the run, in one line naming the library, when either cannot be
// had, and throws std::bad_alloc when the library finds no room in memory.
void* lateFunction(const char* soname, const char* name);

}  // namespace vesk

// Defines the function name, of type returned (parameters), as a stub that
// calls the real one with arguments: a definition that differs from the
// library's own declaration does not compile.
#define VESK_LATE_FUNCTION(soname, returned, name, parameters, arguments)                   \
  extern "C" returned name parameters {                                                     \
    using Function = returned(*) parameters;                                                \
    static const auto real = reinterpret_cast<Function>(vesk::lateFunction(soname, #name)); \
    return real arguments;                                                                  \
  }
