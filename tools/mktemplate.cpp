// Builds the empty template folder from the folder scripts:
//   navette-mktemplate OUTPUT.N3E SCRIPT.fr...
// Every script statement must succeed; the output is replaced only when they all do.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <vector>

#include "core/fb.h"
#include "core/folderrules.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: navette-mktemplate OUTPUT.N3E SCRIPT.fr...\n";
        return 2;
    }
    const fs::path out = fs::absolute(argv[1]);
    const fs::path tmp = out.string() + ".tmp";
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    fs::remove(tmp, ec);
    try {
        nav::fb::ConnectParams p;
        p.database = tmp.string();
        nav::fb::Connection conn;
        conn.create(p);
        conn.close();
        // The template is stamped with the edition of the scripts, as every folder made from it.
        const std::vector<std::string> scripts(argv + 2, argv + argc);
        const auto r = nav::InstallFolderRules(conn, scripts, "", [&] { conn.open(p); });
        if (r.errors) {
            std::cerr << r.errors << " statement(s) failed\n" << r.log;
            fs::remove(tmp, ec);
            return 1;
        }
        fs::rename(tmp, out);
    } catch (const std::exception& e) {
        std::cerr << "navette-mktemplate: " << e.what() << "\n";
        fs::remove(tmp, ec);
        return 1;
    }
    return 0;
}
