#include "exchange/restorewriter.h"

#include "common/synctrace.h"
#include "common/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Norvak::Test::DurableCall;
using Norvak::Training::RestoreWriter;

namespace {

// In either way of syncing, every file of a restore is on the disk when
// finish() reports: a sync that covers it began after its last write and
// returned before finish() did. The file-by-file way is the one a FUSE file
// system gets, which this machine's temporary folder may not be.
TEST(RestoreWriterTest, EveryFileIsOnTheDiskWhenFinishReports) {
    using Kind = DurableCall::Kind;
    for (const RestoreWriter::Sync sync : {RestoreWriter::Sync::EachFile, RestoreWriter::Sync::Together}) {
        SCOPED_TRACE(sync == RestoreWriter::Sync::EachFile ? "each file by itself" : "together");
        const Norvak::Test::TempFolder folder;
        const fs::path base = fs::canonical(folder.path());
        const std::optional<std::vector<DurableCall>> traced = Norvak::Test::traceDurableCalls([&] {
            const int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            RestoreWriter writer(fd, sync);
            for (const char* name : {"1.dat", "2.dat", "User.nud"})
                if (!writer.push(name, std::string(100000, name[0])))
                    ::_exit(1);
            // A mark the trace can see: finish() has returned.
            const bool finished = writer.finish();
            ::close(::open((base / "finished").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            if (!finished)
                ::_exit(1);
        });
        ASSERT_TRUE(traced) << "the writer could not be traced, or it failed";
        const std::vector<DurableCall>& calls = *traced;
        const std::string trace = Norvak::Test::describe(calls, base.string());
        const auto finished = std::find_if(calls.begin(), calls.end(), [&](const DurableCall& c) {
            return c.kind == Kind::Create && fs::path(c.path) == base / "finished";
        });
        ASSERT_NE(finished, calls.end()) << trace;

        std::map<std::string, std::uint64_t> lastChange;
        for (const DurableCall& c : calls)
            if ((c.kind == Kind::Create || c.kind == Kind::Write) && fs::path(c.path).parent_path() == base &&
                fs::path(c.path).filename() != "finished")
                lastChange[fs::path(c.path).filename().string()] =
                    std::max(lastChange[fs::path(c.path).filename().string()], c.ended);
        EXPECT_EQ(lastChange.size(), 3u) << trace;
        for (const auto& [name, at] : lastChange)
            EXPECT_TRUE(Norvak::Test::syncedBetween(calls, base / name, Norvak::Test::deviceOf(base), at,
                                                    finished->begun))
                << name << " is not synced between its last write and the end of the restore\n"
                << trace;
    }
}

} // namespace
