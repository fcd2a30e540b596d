// The report function library Tfszelva: the functions every report script may call, with
// their declarations and the descriptions the designer shows.  One dispatcher answers them
// all by their upper-case name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/value.h"

namespace nav {

class TDM;
class DataSet;

// Functions that need no database.
std::string Millier(double i);       // "1 234,50 DA": rounded to 4 decimals, shown with 2
std::string Millier(const Decimal& i);
std::string NumeralGroup(double i);  // Millier without the currency symbol's characters
std::string NumeralGroup(const Decimal& i);
std::string Suffixe(int64_t i);      // 1 "bis", 2 "ter"
std::string SuffixeFacture(double f);  // "Bis" for last two digits 20..29, "Ter" for 30..39
// A number encoded as NUMERO * 100 + EXPORT with the year in the four decimal places
// (1234501.2024 -> "12345/2024/EXP"); empty for 0.
std::string SlashNumber(double a);
double SecureDiv(double a, double b);
std::string AddZero(int64_t n, int64_t i);
std::string Delai(int64_t delai);
std::string OperationClient(int64_t operation);
std::string DocumentClient(double document);
std::string OperationFournisseur(int64_t operation);
std::string DocumentFournisseur(int64_t document);
std::string NatureOperation(int64_t operation);
std::string SoftwareCompany();

class Tfszelva {
public:
    struct Function {
        const char* name;
        const char* declaration;
        int arguments;
    };
    // Every function with its declaration as registered, in registration order.
    static const std::vector<Function>& functions();
    // The description block (category lines first), one "NAME=text" line each.
    static const std::vector<std::string>& descriptions();
    static const char* category() { return "ctZelva"; }
    // The description of a function (case ignored), empty when it has none.
    static std::string descriptionOf(const std::string& name);

    // `dm` may be null: the functions that read the folder then answer empty texts.
    explicit Tfszelva(TDM* dm) : dm_(dm) {}
    // The data set of the active window's navigator, for EstablishedBy.
    std::function<DataSet*()> activeDataSet;

    // The dispatcher: calls the function named `name` (case ignored).  Unknown names throw
    // std::invalid_argument; only PrixProduit lets a database error through.
    Value call(const std::string& name, const std::vector<Value>& args);

private:
    TDM* dm_;
};

}  // namespace nav
