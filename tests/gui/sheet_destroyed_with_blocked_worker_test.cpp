// The sheet destroyed while its worker is blocked for longer than the page
// waits for it (a rights component that does not answer): the program ends
// during the destruction, with its own exit status and a line in the
// wizard's log, so that the worker never runs into the freed page. The
// wizard runs in a child process (this program started with kChildSwitch),
// since ending the process is what is tested. The child releases the
// component once the sheet is gone: a worker that outlived the sheet would
// then call into the page, which AddressSanitizer reports on the child's
// stderr.
#include "app/kv_backup_wiz.h"
#include "app/worker_left_running.h"
#include "pages/worker_page.h"
#include "platform/state_log.h"
#include "support/installation.h"
#include "support/rights_setup.h"
#include "support/sheet_driver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProgressBar>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace guitest;

namespace {

const char* const kChildSwitch = "--sheet-with-blocked-worker";
constexpr int kRightsRestorePage = 118;
// How the child ends by itself: its worker never reached the component, or
// the sheet's destruction returned.
constexpr int kChildNotHeld = 2;
constexpr int kChildWentOn = 3;
constexpr int kStampLength = 20;  // "YYYY-MM-DD hh:mm:ss " in front of each log line

// Shows the sheet on the rights-restore page, whose component moves the bar
// to 30 and then waits at the pipe; destroys the sheet; then opens the pipe,
// which lets the component return.
int RunSheetInChild(int argc, char** argv)
{
    const std::string pipe = argv[2];
    QApplication app(argc, argv);
    auto sheet = std::make_unique<CKvBackupWiz>(QString{});
    sheet->SetRightsFile("C:\\Korvale\\Backup\\dexright.dbk");
    const auto* bar = sheet->page(kRightsRestorePage)->findChild<QProgressBar*>();
    StartOn(*sheet, kRightsRestorePage);
    if (!bar || !QTest::qWaitFor([bar] { return bar->value() == 30; }, kRunTimeoutMs))
        return kChildNotHeld;

    sheet.reset();
    const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        close(fd);
    // Time for the released worker to reach the page that is gone.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return kChildWentOn;
}

// The wizard's log, each line without its time stamp.
QStringList RunLogEntries()
{
    QStringList entries;
    std::ifstream log(platform::StateLogPath(CWizardContext::kRunLog));
    for (std::string line; std::getline(log, line);)
        entries << QString::fromStdString(line).mid(kStampLength);
    return entries;
}

}  // namespace

class SheetDestroyedWithBlockedWorkerTest : public QObject {
    Q_OBJECT

private slots:
    void programEndsBeforeTheWorkerCanResume();
};

void SheetDestroyedWithBlockedWorkerTest::programEndsBeforeTheWorkerCanResume()
{
    Installation installation;
    const std::filesystem::path pipe = installation.Dir().Root() / "rights.pipe";
    QVERIFY(mkfifo(pipe.c_str(), 0600) == 0);
    UseScriptedRights(installation, {.progress = "30", .hold = pipe.string()});

    QProcess child;
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kChildSwitch), QString::fromStdString(pipe.string())});
    QVERIFY(child.waitForFinished(kRunTimeoutMs));
    const qint64 elapsedMs = clock.elapsed();
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());

    QVERIFY2(!errors.contains(QLatin1String("AddressSanitizer")), qPrintable(errors));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), kExitWorkerLeftRunning);
    QCOMPARE(RunLogEntries(),
             QStringList{QStringLiteral("the wizard ended at once: the worker of page 118 had not stopped 10 s after "
                                        "it was told to")});
    // The page waited for the worker before the program ended.
    QVERIFY2(elapsedMs >= CWorkerPage::kWorkerWait.count(), qPrintable(QString::number(elapsedMs)));
    // The component never returned: it logs each call as it returns.
    QCOMPARE(ScriptedCalls(installation), QStringList{});
}

int main(int argc, char** argv)
{
    if (argc > 2 && std::string(argv[1]) == kChildSwitch)
        return RunSheetInChild(argc, argv);
    QApplication app(argc, argv);
    SheetDestroyedWithBlockedWorkerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "sheet_destroyed_with_blocked_worker_test.moc"
