// Reaching folders through a private Firebird server on 127.0.0.1.
//
// The test run starts one server (fixture "fbserver": fbserver.sh start, then stop after the
// last test that needs it); tests find its port in the state directory.  A benchmark starts
// its own with OwnServer.  Folders are plain copies of the template; the server opens them by
// absolute path with SYSDBA and the application's default server password.
//
// A folder the server has open must not be opened with the embedded engine at the same time:
// the two would not share their lock tables.
#pragma once

#include <string>

#include "core/fb.h"

namespace test::fbserver {

// The SYSDBA password of the private server: the default of the application's setting.
inline constexpr const char* kPassword = "plumtiger";

// State directory of the test run's server (NAVETTE_FBSERVER_STATE overrides the built-in one).
std::string stateDir();
// Port of the server whose state directory is `state` (throws when none runs).
int portOf(const std::string& state);
inline int port() { return portOf(stateDir()); }

// "127.0.0.1/PORT:/abs/path" for the client library.
std::string databaseString(int port, const std::string& path);
nav::fb::ConnectParams params(int port, const std::string& path);
// The same through the test run's server.
inline nav::fb::ConnectParams params(const std::string& path) { return params(port(), path); }

// A server of one's own, started by the constructor and stopped by the destructor (and by a
// watcher when the process dies without stopping it).
class OwnServer {
public:
    explicit OwnServer(const std::string& state);
    ~OwnServer();
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;
    int port() const { return port_; }
    nav::fb::ConnectParams params(const std::string& path) const { return fbserver::params(port_, path); }
    void stop();

private:
    std::string state_;
    int port_ = 0;
    bool running_ = false;
};

}  // namespace test::fbserver
