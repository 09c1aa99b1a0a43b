// SPDX-License-Identifier: MIT
// A program of a libc++ build: compiled against libc++'s headers, and running with libc++ loaded
// and libstdc++ not.
#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>

#if !defined(_LIBCPP_VERSION)
#error "DOVINTU_LIBCXX is on, but this program is not compiled against libc++"
#endif

namespace {

// Filled by Visit during the walk over the loaded objects; a path still empty afterwards means
// that library was not found, and main's exit status rests on that.
struct Loaded {
  std::string libcxx;
  std::string libstdcxx;
};

// Only the part after the last slash counts: /usr/lib/libc++.so.1 matches the prefix libc++.so,
// but libc++abi.so.1 does not.
bool Named(const char* path, const char* prefix) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

int Visit(dl_phdr_info* info, size_t, void* data) {
  auto* loaded = static_cast<Loaded*>(data);
  if (Named(info->dlpi_name, "libc++.so")) {
    loaded->libcxx = info->dlpi_name;
  } else if (Named(info->dlpi_name, "libstdc++.so")) {
    loaded->libstdcxx = info->dlpi_name;
  }
  // Zero keeps dl_iterate_phdr going; any other value would end the walk before the remaining
  // objects are seen.
  return 0;
}

}  // namespace

int main() {
  Loaded loaded;
  dl_iterate_phdr(Visit, &loaded);
  std::printf("libc++: %s\nlibstdc++: %s\n",
              loaded.libcxx.empty() ? "not loaded" : loaded.libcxx.c_str(),
              loaded.libstdcxx.empty() ? "not loaded" : loaded.libstdcxx.c_str());
  return !loaded.libcxx.empty() && loaded.libstdcxx.empty() ? 0 : 1;
}
