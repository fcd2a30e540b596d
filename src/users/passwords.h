// Password storage of the users (COMMERCIAUX.MOTDEPASSE).
//
// A password is stored as a salted argon2id hash string ("$argon2id$v=19$m=...").  Folders made
// before kept passwords as plain text, and a new folder's administrator has the empty text ("no
// password"): such a value is still accepted, compared exactly, and the caller replaces it by its
// hash after the first successful login (CheckPassword sets needsRehash).
//
// Users of NATURE 1 log in by a removable drive: their MOTDEPASSE and P2 hold volume serial
// numbers that the drive login compares as text.  Those are never hashed (StoredPasswordFor).
#pragma once

#include <string>

namespace nav {

// Blanks (and control characters) removed at both ends, as the login does with typed text.
std::string TrimPassword(const std::string& typed);

// A salted argon2id hash string of `plain` (interactive cost limits).  The result is at most
// kMaxStoredPassword characters.  Throws std::runtime_error with a French message when the
// hash cannot be computed (out of memory).
std::string HashPassword(const std::string& plain);

// Longest MOTDEPASSE the folder holds (VARCHAR(100)).
constexpr size_t kMaxStoredPassword = 100;

// True when the stored value is an argon2id hash string ("$argon2id$" prefix).
bool IsPasswordHash(const std::string& stored);

// Checks a typed password against a stored value.  The typed text is trimmed first; a stored
// hash is verified; any other stored value is compared exactly (case matters) with the trimmed
// text, and `needsRehash` is set when it matched (the caller then stores HashPassword of the
// trimmed text).  `needsRehash` is also set when a hash matched but was made with other cost
// settings than the current ones.  The empty stored value means "no password": only the empty
// (or blank) typed text matches it.
bool CheckPassword(const std::string& typed, const std::string& stored, bool& needsRehash);
inline bool CheckPassword(const std::string& typed, const std::string& stored) {
    bool unused = false;
    return CheckPassword(typed, stored, unused);
}

// True when the stored value means "no password": empty, or the hash of the empty text.
bool HasNoPassword(const std::string& stored);

// What MOTDEPASSE receives for a password set for a user of this NATURE: the hash of the
// trimmed text for window users (NATURE 0), the text itself for drive users (NATURE 1, whose
// value is a volume serial number).
std::string StoredPasswordFor(int nature, const std::string& plain);

}  // namespace nav
