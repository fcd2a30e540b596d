// The process-wide session state: who is logged in, which folder is open, the rights and
// option flags, the working window counters.  It changes only through session opening,
// folder choice, fiscal-year choice and login.
#pragma once

#include <cstdint>
#include <string>

namespace nav {

// 32 flags held in one integer column: bit k is flag k; the sign bit is flag 31.
struct Flags32 {
    uint32_t bits = 0;
    static Flags32 of(int64_t column) { return Flags32{uint32_t(column)}; }
    bool operator[](int k) const { return k >= 0 && k < 32 && ((bits >> k) & 1u) != 0; }
    void set(int k, bool on) {
        if (k < 0 || k > 31) return;
        if (on) bits |= 1u << k;
        else bits &= ~(1u << k);
    }
    int32_t asInt() const { return int32_t(bits); }
};

struct SessionState {
    int currentUser = 0;  // CODE of the logged-in user; 0 nobody; 1 the administrator
    std::string folderName;  // "Dossier"
    std::string folderPath;  // "Pth": ends with the directory separator
    std::string server;
    std::string programDir;  // ends with the directory separator
    std::string defaultStem = "N3Z";
    std::string folderExtension = ".N3E";
    std::string fontName = "Tahoma";
    int fontSize = 8;
    bool sessionOpen = false;
    int windowCounter = 0;
    int folderVersion = 0;
    Flags32 V[8];  // rights sets V1..V7 (index 0 unused)
    Flags32 defaults, fields;  // ENTREPRISE.DEFAULTS and ENTREPRISE.FIELDS
    // The currency shown with amounts: the company's (ENTREPRISE.CURRENCY), else the system's.
    // It is fixed where the navigator bar is laid out, so it follows the folder that is open.
    std::string currencySymbol;

    // Right number N = 100 n + k + 1: flag k of set Vn; the administrator holds them all.
    bool hasRight(int right) const;
    void clearRights();
};

SessionState& session();

}  // namespace nav
