// An upgrade in a process of its own, for the test that kills one on the way.
//
//   upgrade_worker FOLDER PROGRAMDIR LOGDIR
//
// Prints "step N" when step N begins and "row N" when the Nth row of a table is copied (for the
// first rows), then waits for a line on its standard input before it goes on, so that the
// caller kills it exactly there.  Exits with 0 when done, 1 on a failure (its message on
// stderr).
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "folders/upgrade.h"

namespace {
void wait(const std::string& what) {
    std::printf("%s\n", what.c_str());
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: upgrade_worker FOLDER PROGRAMDIR LOGDIR\n");
        return 2;
    }
    nav::UpgradeHooks hooks;
    hooks.step = [](nav::UpgradeStep s, const std::string&) { wait("step " + std::to_string(int(s))); };
    hooks.progress = [](int64_t n, int64_t) {
        if (n == 2) wait("row 2");
    };
    try {
        nav::UpgradeFolder(argv[1], argv[2], hooks, argv[3]);
        std::printf("done\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
