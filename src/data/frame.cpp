/*
 * Implements the data frame and the checks its frames share before a post. Each data set a frame
 * declares is named, tagged, joined to the folder connection and adopted: its focus requests go to
 * the frame's hook and it gets the data module's post and delete error handlers. Adopted sets are
 * kept in declaration order for closeAll. RenameField asks for a value and posts it at once.
 */
#include "data/frame.h"

#include <QString>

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
        // A text of only blanks counts as empty, so "  " is refused like null.
        if (v.isNull() || (v.isText() && Trim(v.text()).empty()))
            throw DbMessage("Le champ \"" + f.label() + "\" doit avoir une valeur.");
    }
}

std::string JoinSqlLines(std::initializer_list<const char*> lines) {
    std::string s;
    // The separator goes only between lines: {"A", "B"} gives "A\r\nB", with no trailing break.
    for (const char* x : lines) s += (s.empty() ? "" : "\r\n") + std::string(x);
    return s;
}

Field& AddMoneyField(DataSet& ds, const char* name, const char* label) {
    Field& f = ds.addField(name, FieldType::Decimal, 0, 4);
    f.displayLabel = label;
    // Shows two to four decimals with thousands separators: 1234.5 shows as "1,234.50".
    f.displayFormat = ",0.00##";
    return f;
}

void RefuseBlankLabel(DataSet& ds, const std::string& field, const std::string& message, bool trim) {
    Field& label = ds.fieldByName(field);
    const std::string trimmed = Trim(label.asString());
    if (trimmed.empty()) {
        // Only a non-null blank value is cleared, so a null label is not changed again.
        if (!label.isNull()) label.setValue(Value());
        ds.requestFocus(field);
        throw DbMessage(message);
    }
    // Written back only when trimming removed blanks, so an unchanged label is not touched.
    if (trim && trimmed != label.asString()) label.setValue(Value(trimmed));
}

std::string UpperTrimmed(const std::string& s) { return QString::fromStdString(Trim(s)).toUpper().toStdString(); }

DataFrame::DataFrame(TDM& dm) : dm_(dm) {}

DataFrame::~DataFrame() = default;

SessionHost& DataFrame::host() const { return dm_.host(); }

void DataFrame::closeAll() {
    for (auto it = sets_.rbegin(); it != sets_.rend(); ++it) {
        // Each close has its own try, so one failure does not stop the rest from closing.
        try {
            (*it)->close();
        } catch (...) {
        }
    }
}

void DataFrame::adopt(DataSet& ds) {
    sets_.push_back(&ds);
    // The hook captures this frame, so the frame must outlive any focus request of the set.
    ds.onFocusRequest = [this](DataSet& d, const std::string& field) { focusField(d, field); };
    AttachErrorHandlers(dm_, {&ds});
}

Query& DataFrame::declare(Query& q, const std::string& name, const std::string& sql, int tag) {
    q.name = name;
    q.tag = tag;
    q.setConnection(&dm_.CCE());
    // An empty text keeps the SQL the query already has.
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

bool DataFrame::RenameField(DataSet& ds, const std::string& field, const std::string& prompt,
                            const std::function<Value(const std::string&)>& convert) {
    // Only a saved current record qualifies: not a closed set, no row, or a row being inserted.
    if (!ds.active() || ds.recNo() < 0 || ds.state() == DataSetState::Insert) return false;
    std::string answer = ds[field].toText();
    if (!host().inputBox(prompt, answer)) return false;
    answer = UpperTrimmed(answer);
    if (answer.empty()) return false;
    const Value v = convert ? convert(answer) : Value(answer);
    ds.edit();
    try {
        ds.fieldByName(field).setValue(v);
        ds.post();
    } catch (...) {
        // The rejected edit is cancelled so the set does not stay in edit mode, then the error
        // goes on to the caller.
        if (ds.editing()) ds.cancel();
        throw;
    }
    return true;
}

}  // namespace nav
