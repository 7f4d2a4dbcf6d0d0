// Writes the benchmarks' user page to a file, so other pipelines can be timed on
// exactly the same bytes.
#include <cstdio>

#include "bench/sample_pages.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        return 1;
    }
    const std::string& page = velmora::bench::UserPage();
    const bool ok = std::fwrite(page.data(), 1, page.size(), out) == page.size();
    return (std::fclose(out) == 0 && ok) ? 0 : 1;
}
