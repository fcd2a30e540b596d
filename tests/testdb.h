// A fresh folder for each test: the template built from the folder scripts, copied to a
// temporary directory and opened with the embedded engine.
#pragma once

#include <QTemporaryDir>
#include <memory>
#include <string>

#include "core/fb.h"

namespace test {

// The program folder of the build (ends with '/').
std::string programDir();

// A file's bytes (empty when it cannot be read), and a file written with exactly these bytes.
std::string readAll(const std::string& path);
void writeAll(const std::string& path, const std::string& data);

class TempFolder {
public:
    TempFolder();  // copies N3Z.N3E to a temporary directory
    const std::string& path() const { return path_; }
    nav::fb::ConnectParams params() const;
    // A new connection to the folder.
    std::unique_ptr<nav::fb::Connection> connect() const;

private:
    QTemporaryDir dir_;
    std::string path_;
};

}  // namespace test
