// The demo's label printer: listens on 127.0.0.1 like a network label printer (raw port)
// and saves every job it receives as a file of its own in a folder, so that what the
// station printed can be looked at after the run.
//
//   fake-label-printer --dir FOLDER [--port N]
//
// Port 0 (the default) takes any free port. The first line written is
//   "Impressora local em tcp://127.0.0.1:PORT"
// and then one line per job: "etiqueta-0001.zpl (123 bytes)". Jobs are numbered on from
// the files already in the folder, so repeated runs never overwrite a saved label. A job
// holding ZPL (^XA) is saved as .zpl, any other (column layouts' plain text) as .txt.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

int usage() {
    std::cerr << "uso: fake-label-printer --dir PASTA [--port N]\n";
    return 2;
}

// The next free job number after the saved labels of earlier runs.
int proximoNumero(const std::filesystem::path& dir) {
    int maior = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("etiqueta-", 0) == 0) maior = std::max(maior, std::atoi(n.c_str() + 9));
    }
    return maior + 1;
}

// Reads one job: everything until the sender closes the connection.
std::string lerTrabalho(int fd) {
    std::string dados;
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 30000);
        if (r <= 0) break;  // a sender silent for 30 s has given up
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        dados.append(buf, static_cast<size_t>(n));
    }
    return dados;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        if (a == "--dir") dir = argv[++i];
        else if (a == "--port") port = std::atoi(argv[++i]);
        else return usage();
    }
    if (dir.empty() || port < 0 || port > 65535) return usage();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::cerr << "fake-label-printer: não foi possível criar " << dir << ": " << ec.message() << "\n";
        return 1;
    }

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        std::cerr << "fake-label-printer: porta indisponível: " << std::strerror(errno) << "\n";
        return 1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::cout << "Impressora local em tcp://127.0.0.1:" << ntohs(addr.sin_port) << std::endl;

    int numero = proximoNumero(dir);
    while (!g_stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        const std::string dados = lerTrabalho(c);
        ::close(c);
        if (dados.empty()) continue;  // a connection probe, not a job
        char nome[32];
        const bool zpl = dados.find("^XA") != std::string::npos;
        std::snprintf(nome, sizeof nome, "etiqueta-%04d.%s", numero++, zpl ? "zpl" : "txt");
        const std::filesystem::path arquivo = std::filesystem::path(dir) / nome;
        std::ofstream(arquivo, std::ios::binary).write(dados.data(), static_cast<std::streamsize>(dados.size()));
        std::cout << nome << " (" << dados.size() << " bytes)" << std::endl;
    }
    ::close(fd);
    return 0;
}
