// Builds the empty template folder from the folder scripts:
//   navette-mktemplate OUTPUT.N3E SCRIPT.fr...
// Every script statement must succeed; the output is replaced only when they all do.
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "core/fb.h"
#include "core/script.h"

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
        int errors = 0;
        for (int i = 2; i < argc; ++i) {
            auto r = nav::RunScriptFile({}, conn, argv[i], "", [&] { conn.open(p); });
            if (r.errors) {
                std::cerr << argv[i] << ": " << r.errors << " statement(s) failed\n" << r.log;
                errors += r.errors;
            }
        }
        if (errors) {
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
