/*
 * Turns dataset records into the service's JSON payloads through a column map. objectOf walks the
 * map in order and writes each member from the record's column, or from a default for the member's
 * kind when the dataset lacks that column. GeraJSONRegistro writes the current record and may
 * append the invoices array. GeraJSONLista moves the cursor from the first record to the end,
 * gathering one object per record.
 */
#include "integration/gera_json.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "db/error.h"
#include "integration/json_text.h"

namespace integration {

namespace {

// Only these kinds count as integers for a Numeric member; a value of any other kind is written
// with two decimals.
bool integerKind(db::Kind k) {
    switch (k) {
        case db::Kind::Int8:
        case db::Kind::UInt8:
        case db::Kind::Int16:
        case db::Kind::UInt16:
        case db::Kind::Int32: return true;
        default: return false;
    }
}

// An integer member that fits 32 bits, or the conversion error: a number that does not fit
// must stop the payload rather than reach the service as another number.
int32_t inteiro32(const db::Value& v) {
    if (v.isEmpty()) return 0;
    // A fractional value is rounded before the range test, so 2.6 is tested as 3. The negated test
    // also rejects NaN, and 3000000000 fails it and throws.
    const double d = v.isInteger() ? static_cast<double>(v.toInt64()) : std::nearbyint(v.toDouble());
    if (!(d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max()))
        throw db::Error(std::string("Could not convert variant of type (") + db::kindName(v.kind()) + ") \"" +
                        v.toText() + "\" into type (int32)");
    return v.toInt32();
}

bool blankText(const db::Value& v) {
    if (v.isEmpty()) return true;
    // A text of only spaces, tabs or line breaks counts as no date and is sent as null.
    return v.toText().find_first_not_of(" \t\r\n") == std::string::npos;
}

// The member's value written from a column that the dataset has.
std::string memberFromColumn(const TDataSet& ds, int index, TJSONTipoCampo tipo) {
    const db::Value v = ds.value(index);
    switch (tipo) {
        case TJSONTipoCampo::String: return jsonString(v.toText());
        case TJSONTipoCampo::Numeric: {
            // An empty value has no kind of its own, so the column's declared type decides between
            // integer and two-decimal output.
            const bool integer = v.isEmpty() ? ds.isIntegerColumn(index) : integerKind(v.kind());
            if (integer) return std::to_string(v.toInt64());
            // A non-integer amount goes out as a quoted string with two decimals: 180.285 becomes
            // "180.29", not a JSON number.
            return jsonTwoDecimals(v.toDouble());
        }
        case TJSONTipoCampo::Integer: return std::to_string(inteiro32(v));
        case TJSONTipoCampo::Boolean: return v.toBool() ? "true" : "false";
        case TJSONTipoCampo::Date: return blankText(v) ? "null" : jsonString(textoDataJSON(v.toDateTime()));
        case TJSONTipoCampo::DateTime:
            return blankText(v) ? "null" : jsonString(textoDataHoraJSON(v.toDateTime()));
        case TJSONTipoCampo::Money: break;
    }
    return {};
}

std::string memberWithoutColumn(TJSONTipoCampo tipo) {
    switch (tipo) {
        case TJSONTipoCampo::String: return "\"\"";
        case TJSONTipoCampo::Numeric:
        case TJSONTipoCampo::Integer: return "0";
        case TJSONTipoCampo::Boolean: return "false";
        case TJSONTipoCampo::Date:
        case TJSONTipoCampo::DateTime: return "null";
        case TJSONTipoCampo::Money: break;
    }
    return {};
}

std::string objectOf(const TDataSet& ds, const TMapaDadosParaJSON& mapa, JsonObjectWriter& w) {
    for (const auto& entry : mapa) {
        // Amounts of the money kind have no agreed form with the service: nothing is sent.
        if (entry.TipoDoCampoJSON == TJSONTipoCampo::Money) continue;
        // A negative index means the dataset has no such column, and the kind's default is written
        // instead.
        const int index = ds.fieldIndex(entry.NomeColunaDataSet);
        w.addRaw(entry.NomeColunaAPI,
                 index < 0 ? memberWithoutColumn(entry.TipoDoCampoJSON) : memberFromColumn(ds, index, entry.TipoDoCampoJSON));
    }
    return w.text();
}

}  // namespace

std::string textoDataJSON(db::DateTime d) {
    const auto p = d.parts();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buf;
}

std::string textoDataHoraJSON(db::DateTime d) {
    const auto p = d.parts();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second, p.millisecond);
    return buf;
}

std::string GeraJSONRegistro(TDataSet* dataSet, const TMapaDadosParaJSON& mapa, const std::string& notasFiscais,
                             bool incluirNotas) {
    if (!dataSet) return {};
    JsonObjectWriter w;
    // The members stay in w, so the invoices can be added after them.
    objectOf(*dataSet, mapa, w);
    // The invoices text is reparsed and rewritten, so a malformed or non-array text throws before
    // any payload exists.
    if (incluirNotas) w.addRaw("notas_fiscais", rewriteJsonArray(notasFiscais));
    return w.text();
}

std::string GeraJSONLista(TDataSet* dataSet, const TMapaDadosParaJSON& mapa) {
    if (!dataSet) return {};
    JsonArrayWriter a;
    for (dataSet->first(); !dataSet->eof(); dataSet->next()) {
        JsonObjectWriter w;
        a.addRaw(objectOf(*dataSet, mapa, w));
    }
    return a.text();
}

}  // namespace integration
