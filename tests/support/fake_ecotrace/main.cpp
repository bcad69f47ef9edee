// The EcoTrace stand-in as a program, for the demo and for trying the plant tool by hand:
//   fake-ecotrace [--port N] [--cnpj C] [--email E] [--password P]
// The password may also come from FAKE_ECOTRACE_PASSWORD or VALTO_ECOTRACE_PASSWORD.
// Listens on 127.0.0.1 and prints one line per request it receives.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "fake_ecotrace.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    fakeecotrace::FakeEcoTrace::Options options;
    // Defaults: the demo plant's company and integration user.
    std::string cnpj = "12345678000195", email = "integracao@frigorificovalto.com.br", password;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--port") options.port = std::atoi(argv[i + 1]);
        else if (a == "--cnpj") cnpj = argv[i + 1];
        else if (a == "--email") email = argv[i + 1];
        else if (a == "--password") password = argv[i + 1];
        else {
            std::cerr << "uso: fake-ecotrace [--port N] [--cnpj C] [--email E] [--password P]\n";
            return 2;
        }
    }
    // The plant tool takes the demo's integration password from the same variable.
    for (const char* name : {"FAKE_ECOTRACE_PASSWORD", "VALTO_ECOTRACE_PASSWORD"}) {
        const char* env = std::getenv(name);
        if (password.empty() && env) password = env;
    }
    if (password.empty()) {
        std::cerr << "fake-ecotrace: informe a senha com --password, FAKE_ECOTRACE_PASSWORD ou VALTO_ECOTRACE_PASSWORD\n";
        return 2;
    }
    fakeecotrace::FakeEcoTrace service(options);
    service.setCredentials(cnpj, email, password);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::cout << "EcoTrace local em " << service.baseUrl() << std::endl;
    size_t shown = 0;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto reqs = service.requests();
        for (; shown < reqs.size(); ++shown)
            std::cout << reqs[shown].method << " " << reqs[shown].target << " (" << reqs[shown].body.size() << " bytes)"
                      << std::endl;
    }
    return 0;
}
