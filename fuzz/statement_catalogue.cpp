// Writes the control point's statement catalogue into a folder, one file per statement named
// after its constant: seeds for the statement targets, as the program runs them today.
//   statement_catalogue DIR
// Exit 0 when every statement was written, 1 (with the reason on stderr) otherwise.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "controlpoint/queries.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 1;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    // A statement renamed or removed since the last run leaves no file behind.
    std::filesystem::remove_all(dir, ec);
    if (!ec) std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    int written = 0;
    for (const controlpoint::sql::Statement& s : controlpoint::sql::statements()) {
        std::ofstream out(dir / s.name, std::ios::binary | std::ios::trunc);
        out << s.text;
        if (!out.flush()) {
            std::fprintf(stderr, "%s: cannot write\n", (dir / s.name).c_str());
            return 1;
        }
        ++written;
    }
    std::printf("%d statements\n", written);
    return 0;
}
