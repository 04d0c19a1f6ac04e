#include "exchange_files.h"

#include <cstdint>
#include <vector>

#include "optim/par_families.h"
#include "runtime/layout.h"
#include "runtime/list_io.h"
#include "runtime/replacement.h"
#include "runtime/stops.h"
#include "runtime/text.h"
#include "runtime/units.h"
#include "state/area_veldarin.h"

namespace {

constexpr int kDeleteUnit = 99;

// The optimiser's own head of "DDS_init.txt", kept word for word.
constexpr int kInitHeadRecords = 15;
const rt::FieldLayout& whole_record() {
    static const rt::FieldLayout kWholeRecord("(A1024)");
    return kWholeRecord;
}

// A value of the trial vector that cannot be read: what the user needs to
// find it, then the stop.
[[noreturn]] void unreadable_trial_value(int ios, std::int32_t counter) {
    rt::console_line({"IOS =", ios});
    rt::console_line({"Error in reading the file `variables_in.txt`"});
    rt::console_line({"Compare the values in this file to the table that shows"});
    rt::console_line({"in the DOS screen to see which variable is the problem"});
    rt::console_line({"If the par file was saved from Excel, there can be some"});
    rt::console_line({"weird values in the par file"});
    rt::console_line({"Connector stopped @ line #", counter});
    if (counter <= 1) {
        rt::console_line({"Problem is in line 1"});
    } else {
        rt::console_line({"last value read =", av.A(counter - 1)});
    }
    rt::stop_with_message("Connector aborted");
}

// More values than the vector holds: stop before any of them is used.
[[noreturn]] void too_many_trial_values() {
    rt::console_line({"Error in reading the file `variables_in.txt`"});
    rt::console_line({"It holds more values than the optimisation vector takes:", kVectorEntries});
    rt::stop_with_message("Connector aborted: more than 1000 values in variables_in.txt (the limit is 1000)");
}

}  // namespace

void read_first_value() {
    rt::open_file(kExchangeUnit, kVariablesFile, rt::OpenStatus::Old, rt::kSmallFileLimit);
    rt::console_line({});
    rt::console_line({"variables_in.txt opened"});
    rt::console_line({});
    rt::free_format_read(rt::unit(kExchangeUnit), {av.dds_init_value});
}

void read_trial_vector() {
    rt::rewind_unit(kExchangeUnit);
    rt::Unit& u = rt::unit(kExchangeUnit);
    std::int32_t counter = 0;
    av.a_value_count = 0;
    while (!rt::at_end_of_file(kExchangeUnit)) {
        ++counter;
        // Read aside first, so that a value beyond the end of A is caught
        // before it is stored anywhere.
        float value = 0.0f;
        const int ios = rt::free_format_read_status(u, {value});
        if (ios == 0) {
            if (counter > kVectorEntries) too_many_trial_values();
            av.A(counter) = value;
            av.a_value_count = counter;
        } else if (ios != rt::kStatusEnd) {
            unreadable_trial_value(ios, counter);
        }
        // End of file while looking for a value (trailing empty records):
        // nothing stored, and the end test ends the loop.
    }
}

InitHead read_init_head() {
    InitHead head;
    head.error = rt::open_status(kExchangeUnit, kInitFile, rt::OpenStatus::Old, rt::kSmallFileLimit);
    head.opened = head.error == 0;
    if (!head.opened) return head;
    head.records.resize(kInitHeadRecords);
    for (InitRecord& rec : head.records) {
        const int s = rt::read_fields_status(rt::unit(kExchangeUnit), whole_record(), {rec});
        if (s == 0) continue;
        head.error = s == rt::kStatusEnd ? rt::kErrEndOfFile : s;
        break;
    }
    rt::close_unit(kExchangeUnit);
    return head;
}

void write_setup_files(const InitHead& head) {
    const rt::FieldLayout& kWholeRecord = whole_record();
    static const rt::FieldLayout kIndependentCount("(I5,20X,'!16 No of land class INDEPENDENT VelCLASS pars')");
    static const rt::FieldLayout kDependentCount("(I5,20X,'!17 No of land class DEPENDENT VelCLASS pars')");
    static const rt::FieldLayout kClassCount("(I5,20X,'!18 No of land classes')");
    static const rt::FieldLayout kLimitsTitle("('!!!!!!!!!!!!!!!!!!!!!!! !19 Decision variable limits')");
    static const rt::FieldLayout kLimit(optim::kVectorValueLayout);
    static const rt::FieldLayout kFlag("(A6)");

    // The optimiser's head, read whole before anything was written: a file
    // with fewer records stops the run here and stays as it was.  One that
    // could not be opened is opened again, not read: the open fails as that
    // one did, with what the system tells of the cause.
    if (!head.opened) {
        rt::open_file(kExchangeUnit, kInitFile, rt::OpenStatus::Old, rt::kSmallFileLimit);
        rt::file_error_stop(head.error, kExchangeUnit, kInitFile);
    }
    rt::console_line({"opened:", "DDS_init.txt"});
    rt::console_line({});
    rt::console_line({"read over first 15 lines in the dds_init.txt file"});
    if (head.error != 0) rt::file_error_stop(head.error, kExchangeUnit, kInitFile);

    // The new content goes to a temporary file that takes the place of the
    // old one only once it is complete.
    rt::open_replacement(kExchangeUnit, kInitFile, rt::OpenStatus::Old);
    rt::Unit& init = rt::unit(kExchangeUnit);
    for (const InitRecord& rec : head.records) rt::write_fields(init, kWholeRecord, {rec});
    const std::int32_t independent = 0, classes = 1;
    rt::write_fields(init, kIndependentCount, {independent});
    rt::write_fields(init, kDependentCount, {av.numa});
    rt::write_fields(init, kClassCount, {classes});
    rt::write_fields(init, kLimitsTitle, {});
    for (std::int32_t i = 1; i <= av.numa; ++i) {
        rt::write_fields(init, kLimit, {av.CHECKL(i)});
        rt::write_fields(init, kLimit, {av.CHECKH(i)});
        rt::write_fields(init, kFlag, {av.DDELTA(i) < 0.0f ? "     0" : "     1"});
    }
    rt::close_unit(kExchangeUnit, rt::CloseStatus::Replace);

    // The initial vector; with no entry the file keeps what it held.
    rt::open_replacement(kExchangeUnit, kVariablesFile, rt::OpenStatus::Old);
    rt::Unit& vars = rt::unit(kExchangeUnit);
    for (std::int32_t i = 1; i <= av.numa; ++i) rt::write_fields(vars, kLimit, {av.A(i)});
    rt::close_unit(kExchangeUnit, rt::CloseStatus::Replace);

    // Held with the two files above, the deletion waits until they go into
    // place: a set-up run that ends before keeps the optimiser's file too.
    if (rt::file_exists(kPreEmptionFile)) {
        rt::open_to_delete(kDeleteUnit, kPreEmptionFile);
        rt::close_unit(kDeleteUnit, rt::CloseStatus::Delete);
    }
}
