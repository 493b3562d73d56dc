#pragma once

#include <string>

namespace vesk {

// The directory of a path as the system finds it: "." for a bare name, "/"
// for a name in the root.
std::string directoryOf(const std::string& path);
// The last part of a path.
std::string baseNameOf(const std::string& path);

}  // namespace vesk
