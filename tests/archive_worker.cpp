// A save or a restore in a process of its own, for the tests that kill one half-way.
//
//   archive_worker save SOURCE DESTINATION
//   archive_worker restore ARCHIVE DIRECTORY
//
// Prints every percentage of progress on a line of its own as it comes, and lingers a little
// at each so that the caller can kill it at the moment it chooses.  Exits with 0 when done,
// 1 on a failure (its message on stderr).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "folders/archive.h"

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "save") != 0 && std::strcmp(argv[1], "restore") != 0)) {
        std::fprintf(stderr, "usage: archive_worker save|restore FROM TO\n");
        return 2;
    }
    auto progress = [](int percent) {
        std::printf("%d\n", percent);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    };
    try {
        if (std::strcmp(argv[1], "save") == 0) return nav::SaveFile(argv[2], argv[3], progress) ? 0 : 1;
        nav::RestoreFile(argv[2], argv[3], progress);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
