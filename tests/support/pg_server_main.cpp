// The test run's PostgreSQL server, as ctest's fixture: "start FILE" starts it (watched on
// behalf of ctest, the caller) and writes where it is into FILE; "stop FILE" stops it.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "pg_server.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "stop") != 0)) {
        std::fprintf(stderr, "usage: %s start|stop INFO-FILE\n", argv[0]);
        return 2;
    }
    try {
        using testsupport::PgServer;
        testsupport::PgServerInfo info;
        if (std::strcmp(argv[1], "start") == 0) {
            // A server left by an interrupted run of the same build goes first.
            if (PgServer::readInfo(argv[2], info)) PgServer::stop(info);
            info = PgServer::start(getppid());
            PgServer::writeInfo(argv[2], info);
            std::printf("test server on %s\n", info.folder.c_str());
        } else {
            if (PgServer::readInfo(argv[2], info)) PgServer::stop(info);
            std::filesystem::remove(argv[2]);
            std::printf("test server stopped\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
