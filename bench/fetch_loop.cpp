// Fetches one address N times with the program's HTTP client and prints
// requests per second and CPU per request, to set beside the curl tool.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "web/http_client.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s URL COUNT\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const int count = std::atoi(argv[2]);
    velmora::web::HttpClient client;
    std::size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        bytes += velmora::web::FetchPage(client, url, velmora::web::Compression::Offered).size();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("FetchLoop requests=%d bytes=%zu requests_per_s=%.0f cpu_us_per_request=%.0f\n",
                count, bytes, count / wall, cpu * 1e6 / count);
    return bytes > 0 ? 0 : 1;
}
