#pragma once

#include <cstdint>
#include <string>

namespace vesk {

// The names of a zone's files, from its zone number (75 x zone index):
// "zone0075.acc" and "zone0075.cat", as vesk looks for them.
std::string acceleratorFileName(std::int32_t zone);
std::string starFileName(std::int32_t zone);

// The name of the catalogue's configuration file, read from the working
// directory.
inline const std::string configurationFileName = "vesk.cfg";

// The longest catalogue directory prefix: with it, the 12 characters of a
// file name still fit the 80 that vesk holds for a path.
inline constexpr std::size_t longestPrefix = 68;

}  // namespace vesk
