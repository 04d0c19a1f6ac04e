// The connector between the DDS optimiser and the VELDARIN model: one run per
// optimiser trial, in a working folder one level below the model project.
#pragma once

#include <iosfwd>
#include <string>

// The workers the run calls, in the order of the run: the five routines and
// the two checks that stop a run before it replaces anything.  The run calls
// them through `connector_workers`, which holds the real routines; tests put
// doubles in their place.
struct ConnectorWorkers {
    void (*read_shed_ef)(int unit, int index);
    void (*read_par_parser)(int unit, int index);
    void (*par_init)();
    void (*check_setup_vector)();
    void (*par_assign)();
    void (*check_rewrite)(int fnum);
    void (*write_par_10)(int un, int fnum);
};
extern const ConnectorWorkers kRealWorkers;
extern ConnectorWorkers connector_workers;

// The program body; stops unwind out of it (see rt::run_program).
void CONNECTOR_DDS_VELDARIN();

// Test seam: when set, called where the run comes to the event file's names,
// after the completion of an interrupted rewrite has taken them: a test may
// change the event file there.
extern void (*event_file_seam)();

// Its first step: the rewrite of the project's files that an interrupted
// run left in a commit record is completed (rt::journal).
void complete_interrupted_rewrites();

// One whole run with the given console streams, relative paths starting at
// `workdir` (empty: the process's own folder); returns the exit status.
int run_connector(std::istream& in, std::ostream& out, std::ostream& err, const std::string& workdir = {});
