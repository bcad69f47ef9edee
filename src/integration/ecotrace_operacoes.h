#pragma once
// The catalogue of the EcoTrace client's operations: one constant row per operation says
// which resource it calls, how it sends, where its payload comes from and what it does
// with the reply; TFMXEcoTrace runs a row with one routine. Internal to the integration.
#include <string>

#include "integration/ecotrace.h"
#include "integration/mapeamento.h"
#include "integration/recursos_api.h"

namespace integration {

// Where an operation's payload comes from.
enum class PayloadSource {
    CurrentRecord,        // the current record
    FromCurrentToEnd,     // each record from the current one to the end, one request each
    LastRecord,           // the last record
    AllRecordsWithNotas,  // all records in one array, each with all invoices (notas fiscais)
    EachRecordFromFirst,  // each record from the first, one request each; the reply is stored
    Nothing,              // no payload: one token request, one call
    QueryString,          // a query string made from the caller's arguments
};

struct EcoTraceOperation {
    TIntegracao kind;
    // The catalogue lookup of its resource; it also leaves the resource's id for the log.
    std::string (TFMXRecursosAPI::*resource)();
    TMetodoHTTP method;
    // The second service: its own token and the bearer (REST) executor.
    bool secondService;
    PayloadSource source;
    // The payload's map from record fields to JSON members; null when no record is sent.
    const TMapaDadosParaJSON& (*payloadMap)();
    // Names the operation in the log record of a payload that could not be made.
    const char* logName;
    // An error while looking up the resource or making the payload is logged (with
    // "success" as the string "false") and the operation returns false instead of raising.
    bool logsPayloadErrors;
    // After three failed attempts the last error is raised instead of returning false.
    bool raisesLastError;
    // The log's message for a reply that did not fail; null keeps the service's own.
    const char* successMessage;
    // Put before the failure text a request of this operation raises; null for none.
    const char* failurePrefix;
};

// The row of an operation. Never fails: every TIntegracao has one.
const EcoTraceOperation& ecoTraceOperation(TIntegracao kind);

}  // namespace integration
