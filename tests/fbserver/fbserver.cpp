/*
 * Drives the private Firebird server through a shell script and builds the settings to reach it.
 * stateDir picks the state directory, portOf reads the port the script wrote there, and params
 * builds loopback SYSDBA settings. OwnServer runs the script's start with this process's id and
 * reads the port only after start succeeded; stop runs the script's stop once.
 */
#include "fbserver.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace test::fbserver {

namespace {

std::string quoted(const std::string& s) {
    std::string q = "'";
    // Each embedded single quote becomes '\'' (close, escaped quote, reopen), so it's becomes
    // 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

void runScript(const std::string& args) {
    const std::string cmd = "bash " + quoted(NAVETTE_FBSERVER_SCRIPT) + " " + args;
    const int rc = std::system(cmd.c_str());
    // The raw status from std::system is put in the message; any nonzero status throws.
    if (rc != 0) throw std::runtime_error("fbserver: '" + cmd + "' failed (" + std::to_string(rc) + ")");
}

}  // namespace

std::string stateDir() {
    // An empty variable counts as unset.
    if (const char* s = std::getenv("NAVETTE_FBSERVER_STATE"); s && *s) return s;
    return NAVETTE_FBSERVER_STATE;
}

int portOf(const std::string& state) {
    std::ifstream in(state + "/port");
    int p = 0;
    // A missing file, text that is not a number, or a port outside 1..65535 all throw.
    if (!(in >> p) || p <= 0 || p > 65535)
        throw std::runtime_error("no Firebird test server runs (no port in " + state +
                                 "/port); run the test through ctest, which starts it");
    return p;
}

std::string databaseString(int port, const std::string& path) {
    return "127.0.0.1/" + std::to_string(port) + ":" + path;
}

nav::fb::ConnectParams params(int port, const std::string& path) {
    nav::fb::ConnectParams p;
    p.database = databaseString(port, path);
    p.user = "SYSDBA";
    p.password = kPassword;
    return p;
}

OwnServer::OwnServer(const std::string& state) : state_(state) {
    runScript("start " + quoted(state_) + " " + std::to_string(::getpid()) + " >/dev/null");
    running_ = true;
    port_ = portOf(state_);
}

// stop can throw from runScript, and a destructor must not, so the exception is swallowed.
OwnServer::~OwnServer() {
    try {
        stop();
    } catch (...) {
    }
}

void OwnServer::stop() {
    if (!running_) return;
    // running_ is cleared before the script runs, so a failed stop is not tried again by the
    // destructor.
    running_ = false;
    runScript("stop " + quoted(state_));
}

}  // namespace test::fbserver
