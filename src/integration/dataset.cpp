#include "integration/dataset.h"

namespace integration {

void TQueryDataSet::last() {
    q_.first();
    for (int i = 1; i < q_.recordCount(); ++i) q_.next();
}

bool TQueryDataSet::isIntegerColumn(int index) const {
    const db::Kind k = db::mapValue(q_.declaredType(index), db::Value::int64(0)).kind();
    return k == db::Kind::Int8 || k == db::Kind::Int16 || k == db::Kind::Int32;
}

}  // namespace integration
