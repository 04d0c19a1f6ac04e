#include "connector.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "exchange_files.h"
#include "optim/par_families.h"
#include "optim/par_vector.h"
#include "optim/setup_check.h"
#include "par/read_par_parser.h"
#include "par/rewrite_check.h"
#include "par/write_par_10.h"
#include "runtime/journal.h"
#include "runtime/layout.h"
#include "runtime/list_io.h"
#include "runtime/replacement.h"
#include "runtime/stops.h"
#include "runtime/text.h"
#include "runtime/units.h"
#include "shed/read_shed_ef.h"
#include "state/area_veldarin.h"
#include "state/table.h"

constexpr ConnectorWorkers kRealWorkers{READ_SHED_EF,       READ_PAR_PARSER,    PAR_INIT,    optim::check_setup_vector,
                                         PAR_ASSIGN,         par::check_rewrite, WRITE_PAR_10};
constinit ConnectorWorkers connector_workers = kRealWorkers;

namespace {

constexpr int kInfoUnit = 51;
constexpr int kEventUnit = 50;
constexpr int kShedUnit = 31;
constexpr int kParUnit = 50;
constexpr int kShedEntry = 1;
constexpr int kParEntry = 25;
constexpr const char* kInfoFile = "dds_vldr_info.txt";
constexpr const char* kEventFile = "../event/event.evt";

using FileName = rt::Text<40>;
// The project's files as the event file names them.
struct FileNames {
    FileName par, basin;
};

void opening_banner() {
    rt::console_line({});
    rt::console_lines({
        "VELDARIN Connector Program",
        "********************************************************",
        "*                                                      *",
        "*           VELDARIN Connector Program                 *",
        "*                                                      *",
        "*           Version  5     Jan. 20 2018                *",
        "*                                                      *",
        "*                                                      *",
        "********************************************************",
    });
    rt::console_line({});
}

void closing_lines(const FileName& parfilename) {
    rt::console_line({"Actually, the new par file is called"});
    rt::console_line({parfilename});
    rt::console_lines({
        "________________________________________________",
        "veldarin par file rewritten",
        "********************************************************",
        "*                       END                            *",
        "*           VELDARIN Connector Program                 *",
        "*           Version   5       Jan. 20 2018             *",
        "********************************************************",
    });
    rt::console_line({});
}

// The driver's tables, created unconditionally (no guard).
bool never_exists() { return false; }

// Every later step needs the file-name tables: after the warning's pause the
// run cannot go on without them.
const state::TableGroup kFileNameTables{
    never_exists,
    [] {
        av.FLN.create(601);
        av.FILENAME.create(1000);
    },
    [] {
        rt::pause_prompt("Warning: error with allocation in dds_vldr @36");
        rt::stop_with_message("Error with allocation of fln and filename in connector_dds_veldarin @36");
    }};

const state::TableGroup kSnowTables{
    never_exists,
    [] {
        av.NSDC.create(av.ntype + 1);
        av.SNOCAP.create(av.ntype + 1);
        av.IDUMP.create(av.ntype + 1);
    },
    [] { rt::stop_with_message("Error with allocation of nsdca in connector_ds_veldarin @ 158"); }};

const state::TableGroup kVectorTables{
    never_exists,
    [] {
        av.A.create(kVectorEntries);
        av.DDELTA.create(kVectorEntries);
        av.CHECKL.create(kVectorEntries);
        av.CHECKH.create(kVectorEntries);
    },
    [] { rt::stop_with_message("Error with allocation of a etc. in connector @ 139"); }};

// The diagnostics file of the readers, a report that takes its place when
// the run ends or stops.  When it cannot be made the run goes on and their
// diagnostics lines go nowhere.
void open_diagnostics_file() {
    const int ios = rt::open_report_status(kInfoUnit, kInfoFile);
    if (ios == 0) return;
    rt::report_problems(kInfoUnit, kInfoFile, ios);
    rt::open_null(kInfoUnit, kInfoFile);
}

// A failure met scanning the event file: the error number a read statement
// reports (the end of a line's text met is an end of file during read, as on
// a file) and, where the file's text is at fault, what is wrong with it.
struct ScanFailure {
    int error = 0;  // 0: the whole file was read
    std::string what;
};

// The keyword lines that name the project's files.
struct NameLine {
    std::string_view keyword;
    FileName FileNames::*name;
};

// The names of the parameter file and the watershed file: the word after
// the keyword on each ":parfilename" and ":basinfilename" line (the last such
// line wins).  Only the first 72 columns of a line are looked at, and the
// keyword must start in column 1, in lower case.  A failed read ends the scan
// with the names read so far; the failure is the event file's, whether the
// line or the word after its keyword could not be read.
ScanFailure scan_event_file(FileNames& names) {
    static constexpr NameLine kNameLines[] = {{":parfilename", &FileNames::par},
                                              {":basinfilename", &FileNames::basin}};
    rt::Text<72> line;
    rt::Text<25> keyword;
    const auto failure = [](int status) { return status == rt::kStatusEnd ? rt::kErrEndOfFile : status; };
    while (!rt::at_end_of_file(kEventUnit)) {
        if (const int s = rt::read_line_status(rt::unit(kEventUnit), line); s != 0) return {failure(s), {}};
        for (const NameLine& l : kNameLines) {
            if (!rt::text_equal(line.sub(1, l.keyword.size()), l.keyword)) continue;
            rt::InternalUnit u(line.view());
            const int s = rt::free_format_read_status(u, {keyword, names.*l.name});
            if (s == rt::kStatusEnd)
                return {failure(s), "The event file's line \"" + std::string(l.keyword) +
                                        "\" names no file after its keyword."};
            if (s != 0)
                return {failure(s), "The event file's line \"" + std::string(l.keyword) +
                                        "\" cannot be read as its keyword and a file name."};
        }
    }
    return {};
}

// A project file: its name from the event file behind "..\\".
Path256 project_path(const FileName& name) { return Path256(rt::concat("..\\", name.view())); }

// The files that a run of the project rewrites or deletes: the parameter
// file named `parfilename` in the event file (none where the name is
// blank), the optimiser's two start files and the file a set-up deletes;
// and the parameter file's folder, where a commit record stands where the
// working folder takes no new file.
rt::journal::ProjectFiles project_files_of(const FileName& parfilename) {
    rt::journal::ProjectFiles files{{kInitFile, kVariablesFile}, {kPreEmptionFile}, {}, {}};
    if (!parfilename.view().empty() && parfilename.trimmed_length() > 0) {
        const std::string par(rt::trim(project_path(parfilename).view()));
        files.rewritten.push_back(par);
        files.record_folder = par.substr(0, par.find_last_of("\\/"));
    }
    return files;
}

// The one reading of the event file in a run: the names it gives, or the
// failure met opening or scanning it.  Every step of the run takes the names
// of this reading; a second would read another file where the event file
// was replaced in between.
struct EventReading {
    FileNames names;
    int open_error = 0;  // kErrNotFound: there is no event file (yet)
    ScanFailure failed;
    std::optional<rt::BeyondLimit> beyond;  // a file beyond what a run reads of it
};

// Read at the start of a run, before any file of the project is opened; a
// missing file is not made here: a run that stops on a commit record leaves
// the project as it found it.  A file beyond what a run reads of it stops
// the run once a commit record standing has had its say.
EventReading read_event_file() {
    EventReading e;
    try {
        const rt::LimitsAsFailures as_failures;
        e.open_error = rt::open_status(kEventUnit, kEventFile, rt::OpenStatus::Old, rt::kSmallFileLimit);
        if (e.open_error != 0) return e;
        e.failed = scan_event_file(e.names);
    } catch (const rt::BeyondLimit& beyond) {
        e.beyond = beyond;
    }
    rt::close_unit(kEventUnit);
    return e;
}

// The files a commit record may name: those of the parameter file as the
// event file's reading gives it; where it could not be read, the failure
// that keeps them from being named.
rt::journal::ProjectFiles project_files(const EventReading& e) {
    rt::journal::ProjectFiles files = project_files_of(e.names.par);
    if (e.beyond) files.unread = {rt::kErrOpenFailure, kEventUnit, kEventFile, e.beyond->what + "."};
    const int error = e.open_error != 0 ? e.open_error : e.failed.error;
    if (error != 0) files.unread = {error, kEventUnit, kEventFile, e.failed.what};
    return files;
}

void complete_rewrites_named_by(const EventReading& e) {
    rt::journal::complete_interrupted_rewrites([&e] { return project_files(e); });
    if (e.beyond) rt::stop_beyond_limit(*e.beyond);
}

// The event file at its place in the run, with the names of its one reading:
// a missing one is made (status Unknown) and names no file; a failure of the
// reading stops the run here, as a reading here would have.  Where the
// reading could not open it, it is opened here, not read: the open fails as
// that one did, with what the system tells of the cause.
FileNames event_file_names(const EventReading& e) {
    if (e.open_error != 0) {
        rt::open_file(kEventUnit, kEventFile, rt::OpenStatus::Unknown, rt::kSmallFileLimit);
        rt::close_unit(kEventUnit);
        if (e.open_error != rt::kErrNotFound) rt::file_error_stop(e.open_error, kEventUnit, kEventFile);
    }
    rt::console_line({});
    rt::console_line({"opened:", kEventFile});
    if (e.failed.error != 0) rt::file_error_stop(e.failed.error, kEventUnit, kEventFile, e.failed.what);
    return e.names;
}

}  // namespace

void (*event_file_seam)() = nullptr;

void complete_interrupted_rewrites() { complete_rewrites_named_by(read_event_file()); }

void CONNECTOR_DDS_VELDARIN() {
    opening_banner();
    // A run interrupted as it rewrote its files, by a kill or a power cut,
    // left a commit record: its rewrite is completed (or, not committed,
    // undone) before any other file is read, on the files that the event
    // file names.
    const EventReading event = read_event_file();
    complete_rewrites_named_by(event);
    state::create_group(kFileNameTables);
    open_diagnostics_file();

    read_first_value();
    rt::console_line({"dds_init_value=", av.dds_init_value});
    const bool setup_run = optim::asks_for_set_up(av.dds_init_value);
    if (setup_run) {
        rt::console_lines({
            "A value of -999.9 was found in variables_in.txt.",
            "The current parameter file will be examined and",
            "a new variables_in.txt file will be written.",
            "with initial par values from the par file",
        });
        rt::console_line({});
        rt::close_unit(kExchangeUnit);
    }

    if (event_file_seam) event_file_seam();
    const FileNames names = event_file_names(event);
    const FileName& parfilename = names.par;
    const FileName& basinfilename = names.basin;
    rt::console_line({"parfilename=", parfilename});
    rt::console_line({"basinfilename=", basinfilename});

    av.FLN(kShedEntry) = project_path(basinfilename);
    connector_workers.read_shed_ef(kShedUnit, kShedEntry);
    rt::console_line({"back from the shd file"});
    rt::console_line({});
    rt::console_line({"nrvr= ", av.nrvr});
    rt::console_line({"ntype=", av.ntype});
    rt::console_line({});

    state::create_group(kSnowTables);
    state::create_group(kVectorTables);

    rt::console_line({parfilename});
    av.FLN(kParEntry) = project_path(parfilename);
    rt::console_line({av.FLN(kParEntry)});
    // Nothing that a killed run left beside the project's files stays; a
    // commit record stands in the parameter file's folder where the working
    // folder takes none.
    const rt::journal::ProjectFiles files = project_files_of(parfilename);
    rt::journal::use_record_folder(files.record_folder);
    rt::journal::remove_leftover_journals(files.rewritten);
    connector_workers.read_par_parser(kParUnit, kParEntry);

    if (setup_run) {
        av.numa = 0;
        if (av.ddsflg != 1) {
            rt::console_line({"found ddsfl in the par file =", av.ddsflg});
            rt::console_line({"Please set this =1"});
            rt::console_line({});
            rt::pause_prompt("  hit enter to continue");
            rt::stop_with_message("program aborted in dds_vldr_rev5 @ 119");
        }
        // The optimiser's file is read before PAR_INIT writes its reports: a
        // run that stops on it leaves them as they were.
        const InitHead init_head = read_init_head();
        connector_workers.par_init();
        // The limits and start values must be ones that every later run
        // takes as the parameter file will show them.
        connector_workers.check_setup_vector();
        av.a_value_count = av.numa;
        // The optimiser's start files take their places, and its
        // "pre_emption_value.txt" goes, only once the parameter file is
        // rewritten: a run that stops before leaves all of them as they
        // were, so they never describe different vectors.
        rt::hold_replacements(true);
        write_setup_files(init_head);
        rt::hold_replacements(false);
    } else {
        read_trial_vector();
    }

    connector_workers.par_assign();
    av.numa = 0;
    av.FILENAME(kParEntry) = project_path(parfilename);
    // The next run must read back what this one writes and take it as it
    // stands: a file it could not stops the run here, before anything is
    // replaced.
    connector_workers.check_rewrite(kParEntry);
    connector_workers.write_par_10(kParUnit, kParEntry);
    rt::put_held_replacements_in_place();

    closing_lines(parfilename);
}

int run_connector(std::istream& in, std::ostream& out, std::ostream& err, const std::string& workdir) {
    rt::io_start(in, out, err, workdir);
    return rt::run_program(CONNECTOR_DDS_VELDARIN);
}
