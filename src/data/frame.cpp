#include "data/frame.h"

#include "core/helpers.h"
#include "data/dm.h"
#include "data/errors.h"
#include "sqltools/criteria.h"

namespace nav {

void RequireFields(const DataSet& ds) {
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const Field& f = ds.field(i);
        if (!f.required || f.calculated) continue;
        const Value& v = f.value();
        if (v.isNull() || (v.isText() && Trim(v.text()).empty()))
            throw DbMessage("Le champ \"" + f.label() + "\" doit avoir une valeur.");
    }
}

DataFrame::DataFrame(TDM& dm) : dm_(dm) {}

DataFrame::~DataFrame() = default;

SessionHost& DataFrame::host() const { return dm_.host(); }

void DataFrame::closeAll() {
    for (auto it = sets_.rbegin(); it != sets_.rend(); ++it) {
        try {
            (*it)->close();
        } catch (...) {
        }
    }
}

void DataFrame::adopt(DataSet& ds) {
    sets_.push_back(&ds);
    ds.onFocusRequest = [this](DataSet& d, const std::string& field) { focusField(d, field); };
    AttachErrorHandlers(dm_, {&ds});
}

Query& DataFrame::declare(Query& q, const std::string& name, const std::string& sql, int tag) {
    q.name = name;
    q.tag = tag;
    q.setConnection(&dm_.CCE());
    if (!sql.empty()) q.setSql(sql);
    adopt(q);
    return q;
}

MemTable& DataFrame::declare(MemTable& t, const std::string& name) {
    t.name = name;
    adopt(t);
    return t;
}

void DataFrame::focusField(DataSet& ds, const std::string& field) {
    if (onFocusField) onFocusField(ds, field);
}

bool DataFrame::runCriteria(const DataSet& criteria, Query& query, const std::string& fileName, bool goToLast) {
    return RunCriteriaQuery(criteria, query, fileName, goToLast, CriteriaHooksOf(host()));
}

bool DataFrame::confirm(const std::string& question) {
    return host().messageBox(question, MsgType::Confirmation, mbYes | mbNo) == mrYes;
}

}  // namespace nav
