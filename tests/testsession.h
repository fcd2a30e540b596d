// A session over a fresh folder, for the tests of the data module, the data frames and the
// windows: the session state pointed at the folder, a host that records what the session and
// the frames ask of the windows and answers from lists, and the data module.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/dm.h"
#include "data/ui.h"
#include "testdb.h"

namespace test {

// Points the session state at a folder file (its directory and name), nobody logged in.
void pointSessionAt(const TempFolder& f);

// The main window as a test sees it.  Questions are answered from `answers` (then "&Oui", or
// "&OK" when there is no "&Oui"); the input box from `inputs` (nullopt: the user cancels).
struct RecordingHost : nav::SessionHost {
    std::vector<std::string> messages;  // every message and question, in order
    std::vector<std::string> errors;    // the messages shown as errors
    std::deque<int> answers;
    std::deque<std::optional<std::string>> inputs;
    std::vector<std::string> prompts;
    std::vector<std::string> refusedQueries;
    int pumped = 0;

    int messageBox(const std::string& m, nav::MsgType type, unsigned buttons) override;
    bool inputBox(const std::string& prompt, std::string& text) override;
    void processEvents() override { ++pumped; }
    void queryRefused(const std::string& sql, const std::string& error) override;
};

// A folder of its own with the session open for the administrator.
class AdminSession {
public:
    AdminSession();
    ~AdminSession();
    // Changes the company's options ("DECPRIX = 2, TVA = 19") and reads them again.
    void setCompany(const std::string& assignments);
    TempFolder folder;
    RecordingHost host;
    nav::TDM dm;
};

}  // namespace test
