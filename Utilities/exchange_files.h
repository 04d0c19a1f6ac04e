// The optimiser's exchange files: "variables_in.txt" (the vector, one value a
// record), "DDS_init.txt" (the optimiser's set-up file, whose first 15
// records are the optimiser's own) and "pre_emption_value.txt".  Unit 9
// serves the first two in turn, unit 99 the third.
#pragma once

#include <vector>

#include "runtime/text.h"

// The extent of the optimisation vector A, DDELTA, CHECKL, CHECKH.
constexpr int kVectorEntries = 1000;
// The unit of "variables_in.txt" and "DDS_init.txt".
constexpr int kExchangeUnit = 9;
// The files' names, in the working folder.
constexpr const char* kVariablesFile = "variables_in.txt";
constexpr const char* kInitFile = "DDS_init.txt";
constexpr const char* kPreEmptionFile = "pre_emption_value.txt";

// Opens "variables_in.txt" on unit 9 and reads its first value into
// dds_init_value; the unit stays open.
void read_first_value();

// Trial run: reads every value of "variables_in.txt" (unit 9, still open)
// into A from entry 1, the first value again included, and records their
// count in a_value_count.  An unreadable value or more values than A holds
// stop the run.
void read_trial_vector();

// The optimiser's head of "DDS_init.txt", its first 15 records kept word for
// word, as a set-up run reads it before any of its files is written: a file
// that cannot be read, or only past its size limit, then stops the run with
// nothing changed.  `error` is the open's or the read's error (0: read
// whole); it is reported where the run writes the file.
using InitRecord = rt::Text<1024>;
struct InitHead {
    std::vector<InitRecord> records;
    int error = 0;
    bool opened = false;
};
InitHead read_init_head();

// Set-up run, after PAR_INIT: rewrites "DDS_init.txt" (the records of `head`,
// then the counts and the limits of the numa entries) and "variables_in.txt"
// (the numa initial values), and deletes "pre_emption_value.txt".  While the
// caller holds replacements, all three wait for
// rt::put_held_replacements_in_place.
void write_setup_files(const InitHead& head);
