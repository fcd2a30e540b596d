/*
 * Implements the report function library: plain helpers that format numbers, amounts and fixed
 * French labels, and Tfszelva, whose tables give each function's declaration and designer
 * description and whose dispatcher maps an upper-cased name to a helper. Decimal arguments reach
 * the Decimal overloads so amounts stay exact; other arguments are read as integers or doubles.
 * Functions that read the folder go through TDM, answer empty text when there is none, and turn
 * their errors into empty text, except PrixProduit.
 */
#include "reports/functions.h"

#include <cmath>
#include <stdexcept>

#include "core/dataset.h"
#include "core/format.h"
#include "core/helpers.h"
#include "data/dm.h"
#include "reports/sqlexpand.h"
#include "reports/words.h"

namespace nav {

namespace {

// Counts UTF-8 characters: every byte that is not a continuation byte (10xxxxxx) starts one, so
// the two-byte "é" counts once.
size_t codePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Removes the last n characters, not bytes: trailing continuation bytes go first, then their lead
// byte, so a multi-byte character is never cut in half.
std::string dropLastCodePoints(std::string s, size_t n) {
    while (n > 0 && !s.empty()) {
        while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
        if (!s.empty()) s.pop_back();
        --n;
    }
    return s;
}

// Whole values below 9e15 go through int64_t, so 2024.0 prints "2024" with no decimal part; other
// values use Decimal's short form.
std::string plainNumber(double v) {
    if (v == std::trunc(v) && std::fabs(v) < 9e15) return std::to_string(int64_t(v));
    return Decimal::fromDouble(v).normalized().toShortString();
}

}  // namespace

// The amount is first brought to 4 decimal places, then formatted with 2 decimals and the
// session's currency symbol; NaN and infinities give empty text in the double overload.
std::string Millier(const Decimal& i) { return FormatMoney(i.rescaled(4), 2, session().currencySymbol); }
std::string Millier(double i) { return std::isfinite(i) ? Millier(Decimal::fromDouble(i)) : std::string(); }

// Strips as many characters from the end of the Millier text as the currency symbol has, counted
// in code points so an accented symbol is removed whole.
std::string NumeralGroup(const Decimal& i) { return dropLastCodePoints(Millier(i), codePoints(session().currencySymbol)); }
std::string NumeralGroup(double i) { return dropLastCodePoints(Millier(i), codePoints(session().currencySymbol)); }

std::string Suffixe(int64_t i) { return i == 1 ? "bis" : i == 2 ? "ter" : ""; }

std::string SuffixeFacture(double f) {
    // Only the last two digits of the integer part matter: 1225 gives r = 25; values under 100 are
    // taken as they are.
    const double r = f < 100 ? f : f - 100 * std::floor(f / 100);
    // Subtracting 10 and dividing with integer truncation maps 20..29 to 1 and 30..39 to 2: r = 25
    // gives 15 / 10 = 1, "Bis"; r = 5 gives -5 / 10 = 0, no suffix.
    const int64_t t = int64_t(std::nearbyint(r - 10)) / 10;
    return t == 1 ? "Bis" : t == 2 ? "Ter" : "";
}

std::string SlashNumber(double a) {
    if (a == 0 || !std::isfinite(a)) return {};
    // From the header's example a = 1234501.2024: n = floor(12345.012024) = 12345, y =
    // round(0.2024 * 10000) = 2024, e = round(1234501.2024 - 1234500 - 0.2024) = 1, giving
    // "12345/2024/EXP". Rounding y and e absorbs the binary error of the fraction.
    const double n = std::floor(a / 100);
    const double y = std::nearbyint((a - std::floor(a)) * 10000);
    const double e = std::nearbyint(a - 100 * n - y / 10000);
    std::string t = plainNumber(n) + "/" + plainNumber(y);
    if (e != 0) t += "/EXP";
    return t;
}

double SecureDiv(double a, double b) { return b == 0 ? 0 : a / b; }

std::string AddZero(int64_t n, int64_t i) {
    std::string t = std::to_string(n);
    // Pads with leading zeros up to i characters: AddZero(42, 5) gives "00042"; a width of 0,
    // below 0 or already reached leaves the digits as they are.
    if (i > 0 && int64_t(t.size()) < i) t.insert(0, size_t(i - int64_t(t.size())), '0');
    return t;
}

std::string Delai(int64_t d) { return d == 0 ? " jour(s)" : d == 1 ? " Mois" : ""; }

std::string OperationClient(int64_t o) {
    switch (o) {
    case 0: case 3: case 4: return "Règlement";
    case 1: case 2: return "Avance commerciale";
    case 5: return "Avoir";
    default: return "";
    }
}

std::string DocumentClient(double document) {
    // The code is rounded to the nearest integer first, so 3.6 selects case 4, "F.".
    switch (int64_t(std::llround(document))) {
    case 0: return "Anc. solde";
    case 1: return "BCC";
    case 2: return "BL";
    case 3: return "BL, vente en détail";
    case 4: return "F.";
    case 5: return "A.";
    default: return "";
    }
}

std::string OperationFournisseur(int64_t) { return "Règlement"; }

std::string DocumentFournisseur(int64_t d) {
    switch (d) {
    case 0: return "Ancien solde";
    case 1: return "Facture";
    case 2: return "Règlement pour compte";
    default: return "";
    }
}

std::string NatureOperation(int64_t o) {
    switch (o) {
    case 0: return "Charge";
    case 1: return "Transfert";
    case 2: return "Retrait";
    case 3: return "Apport";
    case 4: return "Salaire";
    default: return "";
    }
}

std::string SoftwareCompany() { return "zelva, Navette - logiciel de gestion commerciale du transit et de la douane"; }

const std::vector<Tfszelva::Function>& Tfszelva::functions() {
    static const std::vector<Function> f = {
        {"ToLetters", "function ToLetters(i: double): String", 1},
        {"Millier", "function Millier(i: double): String", 1},
        {"NumeralGroup", "function NumeralGroup(i: double): String", 1},
        {"Devise", "function Devise(i: Integer): String", 1},
        {"REP", "function REP(I: Integer): String", 1},
        {"REF_C", "function REF_C(I: Integer): String", 1},
        {"FCX", "function FCX(I: Integer): String", 1},
        {"Suffixe", "function Suffixe(I: Integer): String", 1},
        {"SuffixeFacture", "function SuffixeFacture(F: Extended): String", 1},
        {"SlashNumber", "function SlashNumber(A: double): double", 1},
        {"SecureDiv", "function SecureDiv(A, B: double): double", 2},
        {"AddZero", "function AddZero(n, i: Integer): String", 2},
        {"Delai", "function Delai(Delai: Integer): string", 1},
        {"OperationClient", "function OperationClient(Operation: Integer): String", 1},
        {"DocumentClient", "function DocumentClient(Document: double): String", 1},
        {"OperationFournisseur", "function OperationFournisseur(Operation: Integer): String", 1},
        {"DocumentFournisseur", "function DocumentFournisseur(Document: Integer): String", 1},
        {"NatureOperation", "function NatureOperation(Operation: Integer): String", 1},
        {"GetCaisse", "function GetCaisse(Caisse: Integer): String", 1},
        {"PrixProduit", "function PrixProduit(Produit, Tarif: Integer): double", 2},
        {"AfficherDetteFournisseur", "function AfficherDetteFournisseur: Boolean", 0},
        {"EstablishedBy", "function EstablishedBy: String", 0},
        {"CurrentUser", "function CurrentUser: String", 0},
        {"Place", "function Place: String", 0},
        {"SoftwareCompany", "function SoftwareCompany: String", 0},
    };
    return f;
}

const std::vector<std::string>& Tfszelva::descriptions() {
    // The first two lines are category lines without a function description; names mix cases,
    // which is why descriptionOf compares them upper-cased.
    static const std::vector<std::string> d = {
        "======== zelva, QX================",
        "ctzelva=zelva, QX",
        "REP=Affiche le n° de répertoire \"I\"",
        "OperationClient=Affiche le type d'opération établie par le client",
        "CurrentUser=Affiche le nom le l'utilisateur ayant édité l'état",
        "SoftwareCompany=Affiche les informations de l'éditeur du logiciel",
        "DocumentClient=Affiche le type de document réglé par le client",
        "Consommation_BL=Affiche le montant unitaire de la consommation sur BL",
        "REF_C=Affiche le code de la charge I",
        "FCX=Affiche le n° de la facture I",
        "AfficherDetteFournisseur=Afficher/ Ne pas afficher la dette fournisseur sur demande de règlement",
        "Suffixe=Affiche la mention bis et ter d'une facture",
        "SuffixeFacture=Affiche la mention Bis et ter d'une facture",
        "Delai=Affiche la nature du délai | 0: Jours; 1: Mois",
        "EstablishedBy=Affiche le nom de la prsonne ayant établi le document en cours",
        "OperationFournisseur=Affiche le type d'opération établie par le fournisseur",
        "DocumentFournisseur=Affiche le type de document associé à un règlement fournisseur",
        "NATUREOPERATION=Affiche la nature de l'opération",
        "TOLETTERS=Convertit un nmobre en lettres",
        "DEVISE=Affiche le symbôle monétaire d'une devise quelconque",
        "MILLIER=Affiche un nombre en utilisant le séparateur de milliers",
        "NUMERALGROUP=Affiche un nombre en utilisant le séparateur de milliers et la monnaie courante",
        "SLASHNUMBER=Affiche un nombre suivi de son année",
        "SECUREDIV=Division d'un nombre par un autre",
        "ADDZERO=Complète par des \"0\" la partie gauche d'un nombre jusqu'à obtention de la taille i",
        "GetCaisse=Affiche le libellé de la caisse sélectionnée",
        "PrixPRODUIT=Affiche le prix du produit sélectionné en tenant compte du tarif affecté",
    };
    return d;
}

std::string Tfszelva::descriptionOf(const std::string& name) {
    const std::string n = UpperText(name);
    // Starts at index 2, past the category lines; the first line whose upper-cased name matches
    // wins, so "ToLetters" finds "TOLETTERS=...".
    for (size_t i = 2; i < descriptions().size(); ++i) {
        const std::string& line = descriptions()[i];
        const size_t eq = line.find('=');
        if (UpperText(line.substr(0, eq)) == n) return line.substr(eq + 1);
    }
    return {};
}

Value Tfszelva::call(const std::string& name, const std::vector<Value>& args) {
    const std::string n = UpperText(name);
    // A missing argument reads as a default Value kept in a function-local static, so too few
    // arguments convert an empty value instead of reading out of range.
    auto arg = [&](size_t i) -> const Value& {
        static const Value none;
        return i < args.size() ? args[i] : none;
    };
    auto integer = [&](size_t i) { return arg(i).toInt(); };
    auto real = [&](size_t i) { return arg(i).toDouble(); };
    auto text = [](const std::string& s) { return Value(s); };
    // A Decimal goes to the exact overload so an amount spelled out never passes through a binary
    // fraction; any other kind is converted to double.
    if (n == "TOLETTERS") {
        const Value& v = arg(0);
        return text(v.isDecimal() ? ToLetters(std::get<Decimal>(v), session().currencySymbol) : ToLetters(v.toDouble(), session().currencySymbol));
    }
    if (n == "MILLIER") return text(arg(0).isDecimal() ? Millier(std::get<Decimal>(arg(0))) : Millier(real(0)));
    if (n == "NUMERALGROUP")
        return text(arg(0).isDecimal() ? NumeralGroup(std::get<Decimal>(arg(0))) : NumeralGroup(real(0)));
    if (n == "SUFFIXE") return text(Suffixe(integer(0)));
    if (n == "SUFFIXEFACTURE") return text(SuffixeFacture(real(0)));
    if (n == "SLASHNUMBER") return text(SlashNumber(real(0)));
    if (n == "SECUREDIV") return Value(SecureDiv(real(0), real(1)));
    if (n == "ADDZERO") return text(AddZero(integer(0), integer(1)));
    if (n == "DELAI") return text(Delai(integer(0)));
    if (n == "OPERATIONCLIENT") return text(OperationClient(integer(0)));
    if (n == "DOCUMENTCLIENT") return text(DocumentClient(real(0)));
    if (n == "OPERATIONFOURNISSEUR") return text(OperationFournisseur(integer(0)));
    if (n == "DOCUMENTFOURNISSEUR") return text(DocumentFournisseur(integer(0)));
    if (n == "NATUREOPERATION") return text(NatureOperation(integer(0)));
    if (n == "SOFTWARECOMPANY") return text(SoftwareCompany());
    if (n == "AFFICHERDETTEFOURNISSEUR") return Value(session().defaults[25]);
    // Functions reading the folder.
    const bool known = n == "DEVISE" || n == "REP" || n == "REF_C" || n == "FCX" || n == "GETCAISSE" ||
                       n == "PRIXPRODUIT" || n == "ESTABLISHEDBY" || n == "CURRENTUSER" || n == "PLACE";
    if (!known) throw std::invalid_argument("Fonction inconnue : " + name);
    // Without TDM the folder functions still answer: 0.0 for PrixProduit, empty text for the
    // others.
    if (!dm_) return n == "PRIXPRODUIT" ? Value(0.0) : text("");
    // Runs outside the try below, so a connection or procedure error reaches the caller; an empty
    // result row gives 0.0.
    if (n == "PRIXPRODUIT") {
        dm_->connect();
        auto row = dm_->CCE().executeRow("EXECUTE PROCEDURE GET_PRICE(?, ?, ?)",
                                         {Value(0), Value(integer(0)), Value(integer(1))});
        return Value(row.empty() ? 0.0 : row[0].toDouble());
    }
    // An exception from any lookup below becomes empty text instead of stopping the report.
    try {
        if (n == "DEVISE") return text(arg(0).isNull() ? std::string() : dm_->ListExtension(Value(integer(0))));
        if (n == "REP") return text(dm_->DirectoryNumberText(integer(0)));
        if (n == "REF_C") {
            // Code 0 gives empty text without a lookup; a found code comes back prefixed with "/",
            // an empty one as empty text.
            if (integer(0) == 0) return text("");
            const std::string ref = dm_->ChargeCode(Value(integer(0)));
            return text(ref.empty() ? std::string() : "/" + ref);
        }
        if (n == "FCX") return text(dm_->InvoiceNumberText(integer(0)));
        if (n == "GETCAISSE") {
            dm_->connect();
            const Value v = dm_->CCE().queryValue("SELECT LIBELLE\rFROM CAISSES\rWHERE CODE=" + std::to_string(integer(0)));
            return text(v.toText());
        }
        // CurrentUser and Place read the current row of TDM's Agents and Entreprise data sets, and
        // answer empty text when these are closed or empty.
        if (n == "CURRENTUSER") return text(dm_->Agents.active() && !dm_->Agents.isEmpty() ? dm_->Agents["COMMERCIAL"].toText() : "");
        if (n == "PLACE")
            return text(dm_->Entreprise.active() && !dm_->Entreprise.isEmpty() ? dm_->Entreprise["LIEUFACTLIV"].toText() : "");
        if (n == "ESTABLISHEDBY") {
            // Takes the COMMERCIAL code from the active window's data set through the
            // activeDataSet callback, then looks its name up in COMMERCIAUX; an unset callback, a
            // closed or empty data set, or a missing or null field give empty text.
            DataSet* ds = activeDataSet ? activeDataSet() : nullptr;
            if (!ds || !ds->active() || ds->isEmpty()) return text("");
            Field* f = ds->findField("COMMERCIAL");
            if (!f || f->isNull()) return text("");
            dm_->connect();
            return text(dm_->CCE().queryValue("SELECT COMMERCIAL FROM COMMERCIAUX WHERE CODE=?", {f->value()}).toText());
        }
    } catch (const std::exception&) {
        return text("");
    }
    return text("");
}

}  // namespace nav
