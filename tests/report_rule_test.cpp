// The rule that decides what a run does with a report, read alone, without
// a file system: whatever stands at a report's name, every set of its facts
// fits exactly one row, so that no order of rows decides.
#include <gtest/gtest.h>

#include "runtime/platform/platform.h"
#include "runtime/replacement.h"

namespace {

using rt::platform::NameHolder;
using rt::platform::ReportFacts;

TEST(ReportRule, EveryNamesFactsFitOneRow) {
    const NameHolder holders[] = {NameHolder::Nothing, NameHolder::File,   NameHolder::Link, NameHolder::Folder,
                                  NameHolder::Fifo,    NameHolder::Device, NameHolder::Other};
    int cases = 0;
    for (const NameHolder holder : holders)
        for (unsigned bits = 0; bits < 32; ++bits)
            for (const bool takes_new : {false, true}) {
                ReportFacts f;
                f.holder = holder;
                f.another_users = bits & 1;
                f.owner_writes = bits & 2;
                f.folder_keeps = bits & 4;
                f.held = bits & 8;
                f.alone = bits & 16;
                EXPECT_EQ(rt::report_rows_covering(f, takes_new), 1)
                    << "holder " << static_cast<int>(holder) << ", facts " << bits << ", takes new files " << takes_new;
                ++cases;
            }
    EXPECT_EQ(cases, 7 * 32 * 2);
}

}  // namespace
