// The frame of the directory chooser (TDirectoryClient): the directories of one client in the
// fiscal year shown, searched by date, port and direction.
#pragma once

#include "directories/directories_data.h"

namespace nav {

class TDirectoryClientData : public TDirectoryCriteria {
public:
    explicit TDirectoryClientData(TDM& dm);

    // Opens the criteria and the ports, and loads the working fiscal year.
    void open();
    // The client whose directories are listed; the list is searched again only when it
    // changes.
    void SetClient(const Value& client);
    // CODE of the current directory (null when there is none).
    Value current() const;
};

}  // namespace nav
