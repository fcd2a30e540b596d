// Small helpers of the frame and window tests.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <string>

namespace test {

inline QString q(const std::string& s) { return QString::fromStdString(s); }

// The message of what `f` raises (empty when it raises nothing).
inline QString messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

}  // namespace test
