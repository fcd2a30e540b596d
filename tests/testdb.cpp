/*
 * Gives each test a private, writable copy of the template folder N3Z.N3E in a fresh temporary
 * directory, along with whole-file read and write helpers. The TempFolder constructor copies the
 * template and throws if it cannot. Its params and connect methods then aim the embedded engine at
 * that copy. The copy lives only as long as the QTemporaryDir member.
 */
#include "testdb.h"

#include <QFile>
#include <fstream>
#include <stdexcept>

namespace test {

std::string programDir() { return NAVETTE_PROGRAM_DIR; }

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An unopenable file leaves the stream at its end at once, so the result is an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

TempFolder::TempFolder() {
    if (!dir_.isValid()) throw std::runtime_error("no temporary directory");
    path_ = dir_.filePath("TEST.N3E").toStdString();
    const QString src = QString::fromStdString(programDir() + "N3Z.N3E");
    if (!QFile::copy(src, QString::fromStdString(path_)))
        throw std::runtime_error("cannot copy the template folder " + src.toStdString());
    // Owner read and write are set so the engine can write to the copy, whatever permissions the
    // template carries.
    QFile::setPermissions(QString::fromStdString(path_), QFile::ReadOwner | QFile::WriteOwner);
}

nav::fb::ConnectParams TempFolder::params() const {
    nav::fb::ConnectParams p;
    p.database = path_;
    return p;
}

std::unique_ptr<nav::fb::Connection> TempFolder::connect() const {
    auto c = std::make_unique<nav::fb::Connection>();
    c->open(params());
    return c;
}

}  // namespace test
