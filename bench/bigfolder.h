// A folder of a busy office's size for the benchmarks: third parties, services, ports, case
// directories, invoices and their lines, with realistic texts and dates, and codes and numbers
// that do not come in the order of the rows.  A folder grows from one volume to a larger one,
// so that the same folder serves every volume of a run.
#pragma once

#include <string>

#include "core/fb.h"

namespace bench {

struct Volumes {
    int thirdParties = 0, services = 0, directories = 0, invoices = 0, linesPerInvoice = 5;
    // The office of reference (50,000 third parties, 20,000 services, 100,000 directories,
    // 40,000 invoices of 5 lines), times `scale`.
    static Volumes office(double scale);
};

// Adds the rows that take a folder holding `from` (nothing: a folder from the template) to
// `to`, in write transactions of a few thousand rows with prepared statements.
void growFolder(nav::fb::Connection& c, const Volumes& from, const Volumes& to);

// Whether the engine waits for the disk at every commit (the folder's setting).  Off while a
// folder is filled, on again for the measures.
void setForcedWrites(const std::string& folder, bool on);

// The number of ports the folder holds (GC rows of nature 37), made with the first rows.
constexpr int kPorts = 60;

}  // namespace bench
