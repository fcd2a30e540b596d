// The data frame of the users window: the users of the folder (COMMERCIAUX) with their rights
// sets, report permissions, lock delays, default cash register and payment modes, and the
// password the administrator gives them.  Also the two trees the window shows: the rights,
// read from "commerciaux.fr" beside the program, and the reports of the catalogue.
#pragma once

#include <string>
#include <vector>

#include "core/dataset.h"
#include "data/frame.h"

namespace nav {

// A node of the rights tree or of the reports tree.
struct RightsNode {
    int index = 0;        // a right number (100 n + k + 1), 0 for a heading; reports: see below
    std::string label;
    std::string key;      // reports tree: a report's key ("001-003;"), empty elsewhere
    std::vector<RightsNode> children;
};

// The tree text format: one node a line, a number, "-" and a label; the level is the count of
// leading tabs or blanks.  A line one level deeper than the previous one is its child; a
// shallower line attaches to the ancestor of its level.  Lines without a number are skipped.
std::vector<RightsNode> ParseTreeText(const std::vector<std::string>& lines);
// The rights tree of the program folder's "commerciaux.fr"; a missing or unreadable file
// raises a French message.
std::vector<RightsNode> ReadRightsTree(const std::string& programDir);

// The permission nodes under each report, in the order shown, and the position of their flag
// in a report's four permission characters (export, print, edit, view).
struct ReportPermissionKind {
    int index;            // 10001 view, 10010 edit, 10100 print, 11000 export
    const char* label;
    int position;         // 0 export, 1 print, 2 edit, 3 view
};
extern const ReportPermissionKind kReportPermissions[4];

// The reports tree of the catalogue folder: its sub-folders (those holding a report) and its
// reports, each report with the four permission nodes.
std::vector<RightsNode> ReadReportsTree(const std::string& catalogueDir);

class TCommerciauxDM : public DataFrame {
public:
    explicit TCommerciauxDM(TDM& dm);

    // Opens the users, ordered by name.
    void open();

    // "select * from COMMERCIAUX", ordered on COMMERCIAL.
    Query Lines;

    // Rights of the current user: right number N names flag (N mod 100) - 1 of set N div 100.
    // Numbers that name no flag (headings) read false and change nothing.
    bool right(int n) const;
    void setRight(int n, bool on);

    // The report permissions of the current user as plain text (rich text is converted).
    std::string permissionsText() const;
    // Permission `position` (0 export, 1 print, 2 edit, 3 view) of the report `key`.
    bool reportPermission(const std::string& key, int position) const;
    // Sets it; a report without a line gets one, "0000" with that flag changed.
    void setReportPermission(const std::string& key, int position, bool on);

    // Lock delays: BLOCAGE (documents) and BLOCAGE_BL (sales invoices).
    enum LockChoice { NoLock = 0, Immediate = 1, AfterDays = 2, AfterPrinting = 3 };
    static int lockChoiceOf(const Value& v);
    int lockChoice(const char* column) const { return lockChoiceOf(Lines[column]); }
    // Choice AfterDays keeps the days already set (none: the field waits for them);
    // AfterPrinting is only for BLOCAGE_BL.
    void setLockChoice(const char* column, int choice);

    // The administrator gives the current user a new password: stored hashed for a user of
    // the login window, as typed for a drive user (a volume serial number).  Posted at once.
    void ResetPassword(const std::string& plain);

private:
    void checkName(DataSet& ds);
};

}  // namespace nav
