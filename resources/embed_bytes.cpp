// Build-time tool: turns a file into a C++ source file that holds its bytes
// as a constant block, so the program can carry another program inside it.
//
// Usage: embed_bytes INPUT OUTPUT.cpp NAMESPACE FUNCTION
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: embed_bytes INPUT OUTPUT.cpp NAMESPACE FUNCTION\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "embed_bytes: cannot read " << argv[1] << '\n';
        return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << "// Generated at build time by embed_bytes; do not edit.\n"
        << "#include <cstddef>\n#include <span>\n\n"
        // The image is one literal, far past the 64 KiB a compiler must take;
        // GCC and clang take it whole, but clang's -Wpedantic says so.
        << "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n\n"
        << "namespace " << argv[3] << " {\nnamespace {\n\n"
        << "constexpr std::size_t kSize = " << bytes.size()
        << ";\n"
        // A string literal compiles far faster than a braced list of numbers.
        << "const char kBytes[kSize + 1] =\n";
    char escape[8];
    for (std::size_t i = 0; i < bytes.size(); i += 64) {
        out << "    \"";
        for (std::size_t j = i; j < bytes.size() && j < i + 64; ++j) {
            std::snprintf(escape, sizeof escape, "\\%03o",
                          static_cast<unsigned>(static_cast<unsigned char>(bytes[j])));
            out << escape;
        }
        out << "\"\n";
    }
    if (bytes.empty()) {
        out << "    \"\"\n";
    }
    out << "    ;\n\n}  // namespace\n\n"
        << "std::span<const unsigned char> " << argv[4] << "() {\n"
        << "    return {reinterpret_cast<const unsigned char*>(kBytes), kSize};\n}\n\n"
        << "}  // namespace " << argv[3] << '\n';
    out.close();
    if (!out) {
        std::cerr << "embed_bytes: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
