#pragma once

#include <cstddef>

// Whole transfers on a descriptor: the system may hand bytes over in parts
// and a signal may interrupt a call; these go on until all have moved, the
// input ends or a real error occurs.

namespace vesk {

// Reads size bytes into buffer; gives how many arrived (fewer at the end of
// the input or at an error, which error then tells when given).
std::size_t readFully(int fd, void* buffer, std::size_t size, bool* error = nullptr);

// Writes all of data; gives how many bytes were written (fewer after an
// error, or when the system takes nothing).
std::size_t writeFully(int fd, const void* data, std::size_t size);

}  // namespace vesk
