// Writes a data folder with one user "Diary" whose diary holds LOGS logs, one
// every YEARS * 365 / LOGS days up to now, with the laps and samples of the
// benchmarks' logs, for trying the program on a long diary:
//
//   bench_makediary DIR [YEARS [LOGS]]      (10 years, 10,000 logs by default)
//   build-plain/kelvadozolt --data-dir DIR
//
// The user is made the way the program makes one; the logs and the user's
// index of them are written afterwards, with no manager holding the files.
#include "benchdiary.h"
#include "managers/appmanager.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/datetime.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "ui/main/appconfigurer.h"
#include "ui/main/mainform.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;

constexpr const char* USER = "Diary";

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [YEARS [LOGS]]\n", argv[0]);
        return 2;
    }
    const fs::path dir = fs::absolute(argv[1]);
    const double years = argc > 2 ? std::atof(argv[2]) : 10.0;
    const int logs = argc > 3 ? std::atoi(argv[3]) : 10000;
    if (!(years > 0.0) || logs <= 0) {
        std::fprintf(stderr, "YEARS and LOGS must be above 0\n");
        return 2;
    }
    fs::create_directories(dir);
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        ErrorLog::setFolder(dir.string());
        {
            TTfrmZoltMain window(dir.string());
            (*SwToolkit::TSingleton<AppManager>::instance()->getCreateUser())(USER, dir.string());
        }
        AppConfigurer::shutdown();
        ErrorLog::setFolder("");
    }
    const std::string folder = (dir / USER).string() + "/";
    if (!fs::is_directory(folder)) {
        std::fprintf(stderr, "the user's folder %s was not made\n", folder.c_str());
        return 1;
    }

    // The newest log this morning, the others evenly before it.
    const double step = years * 365.0 / logs;
    const double last = std::floor(SwToolkit::Now()) + 7.0 / 24;
    const auto startOf = [&](int i) { return SwToolkit::DateTimeToTimeType(last - (logs - 1 - i) * step); };
    Bench::writeDiary(folder, logs, startOf);
    std::printf("%s: user \"%s\" with %d logs over %g years\n", dir.c_str(), USER, logs, years);
    return 0;
}
