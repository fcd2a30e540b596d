/*
 * Holds the single process-wide session, created on first use, and maps right numbers onto the
 * rights flag sets.
 */
#include "data/session.h"

namespace nav {

SessionState& session() {
    static SessionState s;
    return s;
}

bool SessionState::hasRight(int right) const {
    if (currentUser == 1) return true;
    // Right 305 gives n = 3 and k = 4, so flag 4 of V3; right 300 gives k = -1 and is refused.
    const int n = right / 100, k = right % 100 - 1;
    if (n < 1 || n > 7 || k < 0 || k > 31) return false;
    return V[n][k];
}

void SessionState::clearRights() {
    for (auto& v : V) v = Flags32{};
}

}  // namespace nav
