// Placeholder command line; the full front end replaces it.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::puts("Usage: kestrino-cli [OPTIONS] FOLDER [MASK]");
    return 0;
  }
  return 2;
}
