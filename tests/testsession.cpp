/*
 * Points the global session at a test folder and supplies a scripted host that records messages,
 * prompts and refused queries. AdminSession builds a TempFolder, points the session at it as user
 * 1, connects and opens the tables. Its destructor closes them and resets the session, so no state
 * carries over between tests.
 */
#include "testsession.h"

#include "data/session.h"

namespace test {

void pointSessionAt(const TempFolder& f) {
    nav::SessionState& s = nav::session();
    const std::string p = f.path();
    const size_t slash = p.rfind('/');
    s.folderPath = p.substr(0, slash + 1);
    // For "/tmp/a/TEST.N3E" this gives folderPath "/tmp/a/" and folderName "TEST", with the last 4
    // characters (".N3E") dropped.
    s.folderName = p.substr(slash + 1, p.size() - slash - 1 - 4);
    s.currentUser = 0;
    s.sessionOpen = false;
    // The folder scripts beside the program: opening a folder compares its rules with them.
    if (s.programDir.empty()) s.programDir = programDir();
}

int RecordingHost::messageBox(const std::string& m, nav::MsgType type, unsigned buttons) {
    messages.push_back(m);
    if (type == nav::MsgType::Error) errors.push_back(m);
    // Queued answers are used in order. With none left, the reply is Yes if offered, else OK, else
    // Cancel.
    if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    return buttons & nav::mbYes ? nav::mrYes : buttons & nav::mbOK ? nav::mrOk : nav::mrCancel;
}

bool RecordingHost::inputBox(const std::string& prompt, std::string& text) {
    prompts.push_back(prompt);
    if (inputs.empty()) return false;
    auto a = inputs.front();
    inputs.pop_front();
    // A null queued input acts as a cancelled dialog.
    if (!a) return false;
    text = *a;
    return true;
}

void RecordingHost::queryRefused(const std::string& sql, const std::string&) { refusedQueries.push_back(sql); }

AdminSession::AdminSession() : dm(host) {
    pointSessionAt(folder);
    nav::session().currentUser = 1;
    // The session is pointed at the copy and the user is set before the connection is made.
    dm.connect();
    dm.OpenTables();
}

void AdminSession::setCompany(const std::string& assignments) {
    dm.CCE().execute("UPDATE ENTREPRISE SET " + assignments);
    dm.RefreshQuery(dm.Entreprise);
}

AdminSession::~AdminSession() {
    // Errors from closing are swallowed so that the destructor never throws and the session reset
    // below always runs.
    try {
        dm.CloseTables();
    } catch (...) {
    }
    nav::session() = nav::SessionState{};
}

}  // namespace test
