// A minimal host for the test of a machine without a display: it loads the library,
// connects, and tries to open the form. It prints what happened, one line per step.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::printf("load failed: %s\n", dlerror());
        return 1;
    }
    auto dbSync = reinterpret_cast<void (*)(void*, void*, const char*)>(dlsym(lib, "DBSyncXE"));
    auto open = reinterpret_cast<void (*)(void*, uint8_t)>(dlsym(lib, "Ex_F_PontoControleRastreabilidade1"));
    auto libExit = reinterpret_cast<void (*)()>(dlsym(lib, "LibExit"));
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    try {
        dbSync(nullptr, nullptr, text.str().c_str());
        std::printf("connected\n");
    } catch (const std::exception& e) {
        std::printf("connect failed: %s\n", e.what());
        return 1;
    }
    try {
        open(nullptr, 1);
        std::printf("form opened\n");
    } catch (const std::exception& e) {
        std::printf("form refused: %s\n", e.what());
    }
    libExit();
    std::printf("exited\n");
    return 0;
}
