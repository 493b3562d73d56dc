#pragma once

#include <string_view>

namespace vesk {

// The version of every program of the project; the build reads it from here.
inline constexpr std::string_view versionNumber = "1.3";

}  // namespace vesk
