// The wizard's start-up, from the start of the process to its first page
// drawn (the application made, the translations loaded, the sheet built,
// shown and drawn, on the offscreen platform), in Japanese and in English,
// against the baseline of the same start without any translation loaded (the
// wizard before it had translations). Each start is a process of its own
// (this program, started again with the language to time); the three kinds
// take turns at going first, and each ratio is the median of the rounds'
// ratios.
//
//   startup_bench [ROUNDS]
#include "app/kv_backup_app.h"
#include "app/kv_backup_wiz.h"
#include "pages/message_box.h"
#include "pages/wizard_language.h"

#include <QApplication>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 30;
constexpr const char* kKinds[] = {"none", "ja", "en"};

// One start: prints the microseconds from the process's start (taken as
// the first thing main does) to the first page drawn.
int TimeOneStart(int argc, char** argv, const std::string& kind, Clock::time_point start)
{
    QApplication application(argc, argv);
    if (kind != "none")
        InstallTranslations(kind == "ja" ? WizardLanguage::Japanese : WizardLanguage::English);
    SetMessageBoxHook([](MessageKind messageKind, const MessageText&) { return PassiveAnswer(messageKind); });
    CKvBackupApp::SetDialogBkColor();
    CKvBackupWiz sheet{QString()};
    sheet.show();
    const QPixmap drawn = sheet.grab();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    if (drawn.isNull())
        return 1;
    std::printf("%lld\n", static_cast<long long>(took.count()));
    return 0;
}

double StartOnce(const std::string& self, const std::string& kind)
{
    const std::string command = "'" + self + "' --start " + kind;
    FILE* child = popen(command.c_str(), "r");
    long long micros = -1;
    if (!child || std::fscanf(child, "%lld", &micros) != 1 || pclose(child) != 0 || micros <= 0) {
        std::fprintf(stderr, "startup_bench: the start in '%s' failed\n", kind.c_str());
        std::exit(1);
    }
    return double(micros) / 1000.0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const Clock::time_point start = Clock::now();
    if (argc == 3 && std::strcmp(argv[1], "--start") == 0)
        return TimeOneStart(argc, argv, argv[2], start);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;

    // A Korvale installation of nothing: the first page needs none.
    const fs::path config = fs::temp_directory_path() / ("startup_bench." + std::to_string(getpid()));
    fs::create_directories(config);
    std::ofstream(config / "registry.ini") << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor Corporation\\Korvale]\n";
    setenv("KORVALE_CONFIG_DIR", config.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string self = fs::canonical("/proc/self/exe").string();

    // A start of each kind warms the disk and the font caches up, uncounted.
    for (const char* kind : kKinds)
        StartOnce(self, kind);
    std::array<std::vector<double>, 3> millis;
    std::vector<double> japanese, english;
    for (int round = 0; round < rounds; ++round) {
        std::array<double, 3> took{};
        for (int i = 0; i < 3; ++i) {
            const int kind = (round + i) % 3;
            took[std::size_t(kind)] = StartOnce(self, kKinds[kind]);
        }
        for (std::size_t kind = 0; kind < 3; ++kind)
            millis[kind].push_back(took[kind]);
        japanese.push_back(took[1] / took[0]);
        english.push_back(took[2] / took[0]);
    }
    fs::remove_all(config);

    std::printf("start to first page drawn, median of %d rounds:\n", rounds);
    std::printf("  baseline, no translation loaded: %.1f ms\n", Median(millis[0]));
    std::printf("  Japanese (Qt's own texts):       %.1f ms\n", Median(millis[1]));
    std::printf("  English (the wizard's and Qt's): %.1f ms\n", Median(millis[2]));
    std::printf("ratio Japanese / baseline: %.3f\n", Median(japanese));
    std::printf("ratio English / baseline:  %.3f\n", Median(english));
    return 0;
}
