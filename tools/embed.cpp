// Build-time helper: turns one data file into a C++ byte array so that the
// executables carry their art and music inside, as the original did.
// Usage: embed SYMBOL INPUT OUTPUT.cpp
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: embed SYMBOL INPUT OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embed: cannot read %s\n", argv[2]);
    return 1;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::FILE* out = std::fopen(argv[3], "w");
  if (!out) {
    std::fprintf(stderr, "embed: cannot write %s\n", argv[3]);
    return 1;
  }
  std::fprintf(out, "#include <cstddef>\nnamespace orvane::embedded {\n");
  std::fprintf(out, "extern const unsigned char %s_data[];\nextern const std::size_t %s_size;\n", argv[1],
               argv[1]);
  std::fprintf(out, "alignas(16) const unsigned char %s_data[] = {", argv[1]);
  for (std::size_t i = 0; i < bytes.size(); ++i) std::fprintf(out, "%s%u,", i % 24 ? "" : "\n", bytes[i]);
  if (bytes.empty()) std::fprintf(out, "0");
  std::fprintf(out, "\n};\nconst std::size_t %s_size = %zu;\n}\n", argv[1], bytes.size());
  return std::fclose(out) == 0 ? 0 : 1;
}
