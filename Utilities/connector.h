// The connector between the DDS optimiser and the VELDARIN model: one run per
// optimiser trial, in a working folder one level below the model project.
#pragma once

#include <iosfwd>
#include <string>

// The program body; stops unwind out of it (see rt::run_program).
void CONNECTOR_DDS_VELDARIN();

// One whole run with the given console streams, relative paths starting at
// `workdir` (empty: the process's own folder); returns the exit status.
int run_connector(std::istream& in, std::ostream& out, std::ostream& err, const std::string& workdir = {});
