// Makes the designer from the built menu program: a copy named "cantiva" whose version block
// names "Cantiva.exe", which is what the start-up takes for the designer. Run by the build.
//   make_designer <built autorun> <designer to write>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "autorun/exe_resources.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <program> <designer>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  try {
    const fs::path temporary = fs::path(argv[2]).concat(".new");
    fs::copy_file(argv[1], temporary, fs::copy_options::overwrite_existing);
    autorun::SetExeOriginalFilename(temporary.string(), "Cantiva.exe");
    fs::rename(temporary, argv[2]);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
