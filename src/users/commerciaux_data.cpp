/*
 * Holds the data behind the users window and builds the two trees it shows. ParseTreeText turns
 * indented "number - label" lines into a RightsNode tree. ReadReportsTree turns the report
 * catalogue into menu nodes and gives each report four permission leaves from kReportPermissions.
 * TCommerciauxDM keeps everything in the data set `Lines`: rights are bits of V1..V7, report
 * permissions are four '0'/'1' characters after each report key in IMPRESSIONS, and lock choices
 * are coded in BLOCAGE and BLOCAGE_BL. The setters put `Lines` in edit and leave the post to the
 * window, except ResetPassword, which posts. beforePost checks the name, the lock days and the
 * default register and payment mode.
 */
#include "users/commerciaux_data.h"

#include <algorithm>
#include <cctype>

#include "core/helpers.h"
#include "core/rtf.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/session.h"
#include "reports/catalogue.h"
#include "sqltools/criteria.h"
#include "users/passwords.h"

namespace nav {

// Each index is the leaf number in the reports tree, and each position is the offset of the flag
// after the report key: Export is the first character and Visualisation the fourth.
const ReportPermissionKind kReportPermissions[4] = {
    {10001, "Visualisation", 3},
    {10010, "Edition", 2},
    {10100, "Impression", 1},
    {11000, "Export", 0},
};

// For the lines "1 - A", "\t101 - B", "\t\t\t102 - C" and "2 - D": 101 goes under 1, 102 (level 3
// capped to 2) goes under 101, and 2 is a root. Lines without a dash, with a dash first, or with a
// non-digit or longer-than-9-digit number are skipped, and the 9-digit limit keeps stoi within
// int.
std::vector<RightsNode> ParseTreeText(const std::vector<std::string>& lines) {
    std::vector<RightsNode> roots;
    // The path of the last node at each level: the place where a deeper line attaches.
    std::vector<std::vector<RightsNode>*> parents{&roots};
    for (const std::string& raw : lines) {
        size_t level = 0;
        while (level < raw.size() && (raw[level] == '\t' || raw[level] == ' ')) ++level;
        const std::string text = Trim(raw);
        const size_t dash = text.find('-');
        if (dash == std::string::npos || dash == 0) continue;
        const std::string number = Trim(text.substr(0, dash));
        if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) continue;
        RightsNode node;
        node.index = std::stoi(number);
        node.label = Trim(text.substr(dash + 1));
        // A line deeper than one below the previous one is its child all the same.
        level = std::min(level, parents.size() - 1);
        // Dropping the deeper pointers before push_back, which may move the elements of
        // `siblings`, means every pointer left in `parents` still points into a live vector.
        parents.resize(level + 1);
        std::vector<RightsNode>* siblings = parents[level];
        siblings->push_back(std::move(node));
        parents.push_back(&siblings->back().children);
    }
    return roots;
}

// programDir is joined directly to the file name, so it must end with a separator. Any read or
// parse failure becomes the message below.
std::vector<RightsNode> ReadRightsTree(const std::string& programDir) {
    const std::string file = programDir + "commerciaux.fr";
    try {
        return ParseTreeText(ReadTextLines(file));
    } catch (const std::exception&) {
        throw DbMessage("La liste des droits des utilisateurs (\"" + file +
                        "\") est introuvable ou illisible.\rLa fenêtre des utilisateurs ne peut pas s'ouvrir.");
    }
}

namespace {

// Separators and blank captions are skipped. A report gets the four permission leaves, all
// carrying its key. A submenu is built recursively and dropped when nothing is left beneath it.
void reportNodes(const CatalogueNode& menu, std::vector<RightsNode>& out) {
    for (const CatalogueNode& c : menu.children) {
        if (c.caption == "-" || c.caption.empty()) continue;
        RightsNode n;
        n.label = c.caption;
        n.key = c.key;
        if (c.isEntry()) {
            for (const ReportPermissionKind& k : kReportPermissions) {
                RightsNode p;
                p.index = k.index;
                p.label = k.label;
                p.key = c.key;
                n.children.push_back(std::move(p));
            }
        } else {
            reportNodes(c, n.children);
            if (n.children.empty()) continue;
        }
        out.push_back(std::move(n));
    }
}

// Set and flag of a right number; false for a number that names none.
bool flagOf(int n, int& set, int& flag) {
    set = n / 100;
    flag = n % 100 - 1;
    return set >= 1 && set <= 7 && flag >= 0 && flag <= 30;
}

}  // namespace

std::vector<RightsNode> ReadReportsTree(const std::string& catalogueDir) {
    CatalogueNode menu;
    BuildCatalogueMenu("", catalogueDir, menu, "", true);
    std::vector<RightsNode> out;
    reportNodes(menu, out);
    return out;
}

TCommerciauxDM::TCommerciauxDM(TDM& dm) : DataFrame(dm) {
    declare(Lines, "Lines", "select * from COMMERCIAUX");
    Lines.errorFocusField = "COMMERCIAL";
    Lines.addField("CODE", FieldType::Integer).visible = false;
    Lines.addField("COMMERCIAL", FieldType::String, 100).displayLabel = "Utilisateur";
    Lines.addField("IP", FieldType::String, 100).displayLabel = "IP";
    Lines.addField("EXERCICE", FieldType::Integer).displayLabel = "Exercice";
    for (const char* v : {"V1", "V2", "V3", "V4", "V5", "V6", "V7"}) {
        Field& f = Lines.addField(v, FieldType::Integer);
        f.visible = false;
        // The rights columns default to 0, so a new user starts with no rights.
        f.defaultValue = Value(0);
    }
    for (const char* f : {"COURANT", "MP", "MP_SUPPLIER", "CAISSE", "BLOCAGE", "P2"})
        Lines.addField(f, FieldType::Integer).visible = false;
    for (const char* f : {"ETATPAIEMENT", "BLOCAGE_BL", "NATURE", "INUSE", "USED", "TFACTURE"})
        Lines.addField(f, FieldType::SmallInt).visible = false;
    Lines.addField("MOTDEPASSE", FieldType::String, 100).visible = false;
    Lines.addField("IMPRESSIONS", FieldType::Memo).visible = false;
    Lines.addField("VERROUS", FieldType::Memo).visible = false;
    Lines.fieldByName("ETATPAIEMENT").defaultValue = Value(0);
    Lines.fieldByName("NATURE").defaultValue = Value(0);
    Lines.fieldByName("P2").defaultValue = Value(0);
    Lines.fieldByName("MOTDEPASSE").defaultValue = Value("");
    Lines.addIndex("COMMERCIAL", "COMMERCIAL", true);
    // Lines stays in COMMERCIAL order, which is the grid's order.
    Lines.setIndexName("COMMERCIAL");

    // Order of checks: the name, then the lock days, then a CODE from NextId(19), then, on insert,
    // copying empty MP and CAISSE from the connected user's row in dm().Agents, and finally
    // requiring both.
    Lines.beforePost = [this](DataSet& ds) {
        checkName(ds);
        const Value blocage = ds["BLOCAGE"], blocageBl = ds["BLOCAGE_BL"];
        // Null means no lock. BLOCAGE must be 0 or more (0 is immediate, a positive value is
        // days), and BLOCAGE_BL may also be -1 (after printing).
        if ((!blocage.isNull() && blocage.toInt() < 0) || (!blocageBl.isNull() && blocageBl.toInt() < -1)) {
            focusField(ds, "BLOCAGE");
            throw DbMessage("Le nombre de jours de verrouillage doit être supérieur à 0.");
        }
        // The CODE is given at the first post only.
        if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(this->dm().NextId(19));
        if (ds.state() == DataSetState::Insert) {
            Query& me = this->dm().Agents;
            if (ds["MP"].isNull() && me.active() && !me.isEmpty()) ds.fieldByName("MP").setValue(me["MP"]);
            if (ds["CAISSE"].isNull() && me.active() && !me.isEmpty()) ds.fieldByName("CAISSE").setValue(me["CAISSE"]);
        }
        if (ds["MP"].isNull() || ds["CAISSE"].isNull()) {
            // The focus goes to CAISSE when it is missing, otherwise to MP.
            focusField(ds, ds["CAISSE"].isNull() ? "CAISSE" : "MP");
            throw DbMessage("Choisissez la caisse et le mode de paiement par défaut de l'utilisateur.");
        }
    };
    // Deleting an unposted new row is not checked. The administrator (CODE 1) and the connected
    // user are refused.
    Lines.beforeDelete = [](DataSet& ds) {
        if (ds.state() == DataSetState::Insert) return;
        if (ds["CODE"].toInt() == 1) throw DbMessage("Impossible de supprimer l'administrateur.");
        if (ds["CODE"].toInt() == session().currentUser)
            throw DbMessage("Vous ne pouvez pas supprimer l'utilisateur avec lequel vous êtes connecté.");
    };
}

// The trimmed name is written back, and the test ignores case and the row's own CODE. For example,
// "  Ali " is stored as "Ali" and refused when "ALI" exists.
void TCommerciauxDM::checkName(DataSet& ds) {
    Field& name = ds.fieldByName("COMMERCIAL");
    const std::string typed = Trim(name.asString());
    if (typed.empty()) {
        if (!name.isNull()) name.setValue(Value());
        focusField(ds, "COMMERCIAL");
        throw DbMessage("Le nom de l'utilisateur doit avoir une valeur.");
    }
    if (typed != name.asString()) name.setValue(typed);
    // Names tell users apart in the login list: two users never share one, whatever the case.
    const std::string others = ds["CODE"].isNull() ? std::string() : " AND CODE<>" + ds["CODE"].toText();
    const Value same = dm().QueryValue("SELECT COUNT(*) FROM COMMERCIAUX WHERE UPPER(COMMERCIAL)=UPPER(" +
                                       SqlText(typed) + ")" + others);
    if (same.toInt() > 0) {
        focusField(ds, "COMMERCIAL");
        throw DbMessage("Un utilisateur porte déjà le nom \"" + typed + "\".\rVeuillez choisir un autre nom.");
    }
}

void TCommerciauxDM::open() { Lines.open(); }

// False for a number that names no right, and also when there is no row.
bool TCommerciauxDM::right(int n) const {
    int set, flag;
    if (!flagOf(n, set, flag) || Lines.isEmpty()) return false;
    return Flags32::of(Lines["V" + std::to_string(set)].toInt())[flag];
}

// When the bit already matches, nothing is written and the row does not enter edit.
void TCommerciauxDM::setRight(int n, bool on) {
    int set, flag;
    if (!flagOf(n, set, flag) || (Lines.isEmpty() && !Lines.editing())) return;
    const std::string column = "V" + std::to_string(set);
    Flags32 f = Flags32::of(Lines[column].toInt());
    if (f[flag] == on) return;
    f.set(flag, on);
    if (!Lines.editing()) Lines.edit();
    Lines.fieldByName(column).setValue(Value(f.asInt()));
}

// IMPRESSIONS may hold rich text, which is read as plain text; when the conversion fails every
// permission reads as off. The setter writes plain text back.
std::string TCommerciauxDM::permissionsText() const {
    if (Lines.isEmpty() && !Lines.editing()) return {};
    const std::string text = Lines["IMPRESSIONS"].toText();
    if (!IsRichText(text)) return text;
    try {
        return RtfToPlainText(text);
    } catch (const std::exception&) {
        return {};
    }
}

bool TCommerciauxDM::reportPermission(const std::string& key, int position) const {
    if (position < 0 || position > 3) return false;
    const std::string text = permissionsText();
    const size_t pos = FindReportKey(text, key);
    if (pos == std::string::npos) return false;
    // With the text "R121010" and the key "R12", the flags are "1010": Export (0) and Edition (2)
    // are on, Impression (1) and Visualisation (3) are off.
    const size_t at = pos + key.size() + size_t(position);
    return at < text.size() && text[at] == '1';
}

void TCommerciauxDM::setReportPermission(const std::string& key, int position, bool on) {
    if (position < 0 || position > 3 || key.empty()) return;
    std::string text = permissionsText();
    size_t pos = FindReportKey(text, key);
    // An unknown key being turned off writes nothing. An unknown key being turned on gets a new
    // line "key0000", after a CRLF when the text does not end with a newline.
    if (pos == std::string::npos) {
        if (!on) return;
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        pos = text.size();
        text += key + "0000";
    }
    // A line cut short (or with other characters) is made whole again.
    const size_t flags = pos + key.size();
    size_t end = flags;
    while (end < text.size() && end < flags + 4 && (text[end] == '0' || text[end] == '1')) ++end;
    std::string digits = text.substr(flags, end - flags);
    // For example, "10x" after the key gives "10", padded to "1000". Only the two valid characters
    // are replaced, so the "x" follows the new four.
    digits.resize(4, '0');
    digits[size_t(position)] = on ? '1' : '0';
    text.replace(flags, end - flags, digits);
    if (!Lines.editing()) Lines.edit();
    Lines.fieldByName("IMPRESSIONS").setValue(Value(text));
}

// Null is no lock, 0 is immediate, a positive value is after that many days, and a negative value
// is after printing.
int TCommerciauxDM::lockChoiceOf(const Value& v) {
    if (v.isNull()) return NoLock;
    const int64_t n = v.toInt();
    if (n == 0) return Immediate;
    return n > 0 ? AfterDays : AfterPrinting;
}

void TCommerciauxDM::setLockChoice(const char* column, int choice) {
    // An unchanged choice does not put the row in edit.
    if (lockChoice(column) == choice) return;
    if (!Lines.editing()) Lines.edit();
    Field& f = Lines.fieldByName(column);
    switch (choice) {
    case NoLock: f.setValue(Value()); break;
    case Immediate: f.setValue(Value(0)); break;
    // The days are typed next; one day until they are.
    case AfterDays: f.setValue(Value(1)); break;
    // Only BLOCAGE_BL stores -1. For BLOCAGE nothing is written, though the row is already in
    // edit.
    case AfterPrinting:
        if (std::string(column) == "BLOCAGE_BL") f.setValue(Value(-1));
        break;
    default: break;
    }
}

// The stored form depends on NATURE through StoredPasswordFor, and it is refused when longer than
// the column allows. The post runs beforePost, and any other pending change to the row is posted
// with it.
void TCommerciauxDM::ResetPassword(const std::string& plain) {
    if (Lines.isEmpty() && !Lines.editing()) return;
    const int nature = int(Lines["NATURE"].toInt(0));
    const std::string stored = StoredPasswordFor(nature, plain);
    if (stored.size() > kMaxStoredPassword) throw DbMessage("Le mot de passe est trop long.");
    if (!Lines.editing()) Lines.edit();
    Lines.fieldByName("MOTDEPASSE").setValue(Value(stored));
    Lines.post();
}

}  // namespace nav
