// Bounded copies of the texts drivers and the registry hand over (names may lack their NUL).
#pragma once
#include <cstring>

namespace asio {

inline void CopyCut(char* to, size_t size, const char* from) {
  size_t n = std::strlen(from);
  if (n > size - 1) n = size - 1;
  std::memcpy(to, from, n);
  to[n] = 0;
}

}  // namespace asio
