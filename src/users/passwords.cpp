/*
 * Hashes, verifies and trims user passwords with libsodium's argon2id string format. HashPassword
 * and CheckPassword both initialise the library on first use. CheckPassword verifies hash strings
 * and compares any other stored value exactly, flagging a match for rehashing. HasNoPassword and
 * StoredPasswordFor build on these for the empty password and for drive users, whose value is kept
 * as typed.
 */
#include "users/passwords.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace nav {

namespace {

constexpr const char* kPrefix = "$argon2id$";

void initSodium() {
    // The static keeps the first result of sodium_init, so if that call failed, every later call
    // throws again.
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw std::runtime_error("La bibliothèque de chiffrement n'a pas pu être initialisée.");
}

// Every byte up to the space counts as blank, control characters included; bytes of multibyte
// UTF-8 are above 0x7F and are kept.
bool isBlank(unsigned char c) { return c <= ' '; }

}  // namespace

std::string TrimPassword(const std::string& typed) {
    size_t b = 0, e = typed.size();
    while (b < e && isBlank(static_cast<unsigned char>(typed[b]))) ++b;
    while (e > b && isBlank(static_cast<unsigned char>(typed[e - 1]))) --e;
    return typed.substr(b, e - b);
}

std::string HashPassword(const std::string& plain) {
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("Le mot de passe n'a pas pu être chiffré (mémoire insuffisante).");
    std::string hash(out);
    // The stack buffer is wiped once the string has been copied out of it.
    sodium_memzero(out, sizeof out);
    // The interactive settings give 97 characters; a longer string would be cut by the column.
    if (hash.size() > kMaxStoredPassword)
        throw std::runtime_error("Le mot de passe chiffré est trop long pour être enregistré.");
    return hash;
}

bool IsPasswordHash(const std::string& stored) { return stored.rfind(kPrefix, 0) == 0; }

bool CheckPassword(const std::string& typed, const std::string& stored, bool& needsRehash) {
    needsRehash = false;
    const std::string text = TrimPassword(typed);
    if (IsPasswordHash(stored)) {
        initSodium();
        // A hash string holds no NUL; the typed text is passed with its length.
        if (crypto_pwhash_str_verify(stored.c_str(), text.data(), text.size()) != 0) return false;
        needsRehash = crypto_pwhash_str_needs_rehash(stored.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                     crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
        return true;
    }
    // A value stored before hashing: exact comparison, without letting the time taken tell
    // how much of it matched.
    const bool same = text.size() == stored.size() &&
                      (text.empty() || sodium_memcmp(text.data(), stored.data(), text.size()) == 0);
    needsRehash = same;
    return same;
}

bool HasNoPassword(const std::string& stored) {
    if (stored.empty()) return true;
    // A hash that verifies against the empty text also means no password; a non-empty plain value
    // never does.
    return IsPasswordHash(stored) && CheckPassword(std::string(), stored);
}

std::string StoredPasswordFor(int nature, const std::string& plain) {
    // NATURE 1 keeps the volume serial number untrimmed and unhashed; every other NATURE gets the
    // hash of the trimmed text.
    if (nature == 1) return plain;
    return HashPassword(TrimPassword(plain));
}

}  // namespace nav
