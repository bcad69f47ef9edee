#pragma once
// The four entry points the host application calls, with C linkage. The host sees nothing
// else of the library.
#include <cstdint>

#define VALTO_EXPORT extern "C" __attribute__((visibility("default")))

// Opens the database session from the host's parameter text (ANSI code page, lines
// "NAME=VALUE": "SERVER NAME", "USER NAME", "PASSWORD", "DEFAULT COMPANY"). The first two
// arguments are ignored. Errors leave as C++ exceptions (db::Error / std::exception).
VALTO_EXPORT void DBSyncXE(void* ignored1, void* ignored2, const char* parametros);
// Switches the session's company.
VALTO_EXPORT void SetEmpresa(double empresa);
// Creates the control point form and shows it: modally (only the low byte of `modal` is
// read) after the clock check, or modelessly.
VALTO_EXPORT void Ex_F_PontoControleRastreabilidade1(void* ignored, uint8_t modal);
// Frees what the library created at load, before the host unloads it.
VALTO_EXPORT void LibExit();
