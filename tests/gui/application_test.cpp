// The application: the named mutex and the execution state while the wizard
// runs, the refusal when the mutex is taken or cannot be made, and the
// programs kvbackupwiz (with its test build kvbackupwiz_logged, and its
// --help and --version) and kvwizsnap.
#include "app/kv_backup_app.h"
#include "app/kv_backup_wiz.h"
#include "platform/config.h"
#include "platform/execution_state.h"
#include "platform/named_mutex.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/sheet_driver.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

// The execution state as it is: flags without ES_CONTINUOUS change nothing.
DWORD ExecutionState()
{
    return platform::SetThreadExecutionState(0);
}

// Whether someone holds the named mutex (this process cannot tell itself
// apart from others: it finds its own lock taken too).
bool MutexTaken()
{
    platform::NamedMutex probe;
    return probe.Create(platform::kKorvaleMutexName) == platform::NamedMutex::Result::AlreadyExists;
}

// Whether process pid holds a lock on file, as /proc/locks lists it; a probe
// that does not take the lock itself.
bool HoldsLock(qint64 pid, const std::string& file)
{
    struct stat st {};
    if (stat(file.c_str(), &st) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = std::string(":").append(std::to_string(st.st_ino)).append(" ");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, owner, device;
        fields >> number >> kind >> mode >> access >> owner >> device;
        if (owner == std::to_string(pid) && (device + " ").ends_with(inode))
            return true;
    }
    return false;
}

QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void holdsTheMutexAndKeepsTheSystemAwakeWhileItRuns();
    void refusesToRunWhileTheMutexIsTaken();
    void refusesToRunWhenTheMutexCannotBeMade_data();
    void refusesToRunWhenTheMutexCannotBeMade();
    void refusesToRunWhenTheFallbackFolderIsAnotherUsers();
    void refusesToRunWhenTheDriveMapCannotBeRead();
    void aSecondProgramIsRefusedWhileTheFirstRuns();
    void speaksTheLanguageOfTheLocale_data();
    void speaksTheLanguageOfTheLocale();
    void theProgramUsersRunHasNoMessageLog();
    void answersHelpAndVersionBeforeAnyWindow_data();
    void answersHelpAndVersionBeforeAnyWindow();
    void snapshotToolSavesTheFirstPage();

private:
    // Runs the application object where it must refuse to start: only the
    // box expected, owned by no window, no wizard shown, the execution state
    // as before.
    void ExpectRefusal(const QString& expectedBox);
    // The lock file of the mutex lies in a runtime directory of the test.
    static void UseRuntimeDir(Installation& installation);
    static QProcessEnvironment ProgramEnvironment(Installation& installation);
};

void ApplicationTest::init()
{
    QCOMPARE(ExecutionState(), platform::ES_CONTINUOUS);
}

void ApplicationTest::ExpectRefusal(const QString& expectedBox)
{
    MessageBoxes boxes;
    boxes.Answer("OK");
    bool wizardShown = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] { wizardShown = wizardShown || CKvBackupWiz::GetMainWnd(); });
    watch.start(1);

    CKvBackupApp app(QString{});
    QCOMPARE(app.InitInstance(), false);
    QCOMPARE(app.ExitInstance(), 0);

    QCOMPARE(boxes.Descriptions(), expectedBox);
    QVERIFY(!boxes.Seen().front().owned);
    QVERIFY(!wizardShown);
    QCOMPARE(ExecutionState(), platform::ES_CONTINUOUS);
}

void ApplicationTest::UseRuntimeDir(Installation& installation)
{
    const fs::path dir = installation.Dir().Root() / "run";
    fs::create_directories(dir);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.string()));
}

QProcessEnvironment ApplicationTest::ProgramEnvironment(Installation& installation)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // The texts compared are the Japanese ones.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert("LANG", "ja_JP.UTF-8");
    environment.insert("KORVALE_CONFIG_DIR", QString::fromStdString(installation.Dir().ConfigDir().string()));
    return environment;
}

void ApplicationTest::holdsTheMutexAndKeepsTheSystemAwakeWhileItRuns()
{
    Installation installation;
    UseRuntimeDir(installation);
    MessageBoxes boxes;
    int page = 0;
    bool takenWhileRunning = false;
    DWORD stateWhileRunning = 0;
    QColor background;
    QTimer::singleShot(0, [&] {
        CKvBackupWiz* sheet = CKvBackupWiz::GetMainWnd();
        QVERIFY(sheet && sheet->isVisible());
        page = sheet->currentId();
        takenWhileRunning = MutexTaken();
        stateWhileRunning = ExecutionState();
        background = sheet->currentPage()->palette().color(QPalette::Window);
        QVERIFY(Click(*sheet, ID_WIZNEXT));
        // The rights restore's worker moves the wizard on by itself.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->currentId(), 119, 20000);
        QVERIFY(Click(*sheet, ID_WIZFINISH));
    });

    boxes.Answer("はい(Y)");
    CKvBackupApp app(QStringLiteral("/recovery"));
    QCOMPARE(app.InitInstance(), false);
    QCOMPARE(page, 117);  // the command line reached the sheet
    QVERIFY(takenWhileRunning);
    QCOMPARE(stateWhileRunning, platform::ES_CONTINUOUS | platform::ES_SYSTEM_REQUIRED | platform::ES_DISPLAY_REQUIRED);
    QCOMPARE(background, QColor(Qt::white));
    QCOMPARE(boxes.Descriptions(), WarningQuestionBoxText(kText228));
    QVERIFY(!CKvBackupWiz::GetMainWnd());

    QCOMPARE(app.ExitInstance(), 0);
    QVERIFY(!MutexTaken());
    QCOMPARE(ExecutionState(), platform::ES_CONTINUOUS);
}

void ApplicationTest::refusesToRunWhileTheMutexIsTaken()
{
    Installation installation;
    UseRuntimeDir(installation);
    platform::NamedMutex korvale;
    QCOMPARE(korvale.Create(platform::kKorvaleMutexName), platform::NamedMutex::Result::Created);
    ExpectRefusal(ErrorBoxText(kText202));
    QVERIFY(korvale.IsHeld());
    QVERIFY(MutexTaken());
}

void ApplicationTest::refusesToRunWhenTheMutexCannotBeMade_data()
{
    QTest::addColumn<bool>("folderIsAFile");
    QTest::newRow("runtime folder missing") << false;
    QTest::newRow("runtime folder is a file") << true;
}

// Without the mutex the wizard could run beside the Korvale application:
// message 238 names the folder, and nothing else happens.
void ApplicationTest::refusesToRunWhenTheMutexCannotBeMade()
{
    QFETCH(bool, folderIsAFile);
    Installation installation;
    const fs::path dir = installation.Dir().Root() / "run";
    if (folderIsAFile)
        testsupport::TestDir::WriteFile(dir, "not a folder");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.string()));
    ExpectRefusal(ErrorBoxText(Text238(QString::fromStdString(dir.string()))));
}

// A drives.ini that is there but cannot be read (a folder of that name)
// would leave the wizard without drives: message 241 names it and why.
void ApplicationTest::refusesToRunWhenTheDriveMapCannotBeRead()
{
    Installation installation;
    UseRuntimeDir(installation);
    const fs::path drivesIni = installation.Dir().ConfigDir() / "drives.ini";
    fs::remove(drivesIni);
    fs::create_directory(drivesIni);
    platform::ReloadConfig();
    ExpectRefusal(ErrorBoxText(
        QString::fromUtf8("ドライブの設定ファイルを読み込めません。\n") + QString::fromStdString(drivesIni.string()) +
        QString::fromUtf8(" cannot be read: Is a directory\nバックアップウィザードを終了します。")));
    QVERIFY(!MutexTaken());
}

// Without XDG_RUNTIME_DIR the lock lies in /tmp/korvale-<uid>; one that
// another user made is not used. The test build of the program runs as
// nobody, for whom the test makes that folder first.
void ApplicationTest::refusesToRunWhenTheFallbackFolderIsAnotherUsers()
{
    constexpr uid_t kNobody = 65534;
    if (getuid() != 0)
        QSKIP("needs root to run the program as another user");
    const fs::path fallback = "/tmp/korvale-" + std::to_string(kNobody);
    if (mkdir(fallback.c_str(), 0700) != 0)
        QSKIP("/tmp/korvale-65534 exists already; skipped rather than taking it over");
    struct RemoveAfter {
        fs::path path;
        ~RemoveAfter() { fs::remove(path); }
    } removeAfter{fallback};

    Installation installation;
    // nobody reaches its log and its home through the test's folder.
    const fs::path shared = installation.Dir().Root() / "shared";
    fs::create_directories(shared);
    fs::permissions(installation.Dir().Root(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(shared, fs::perms::all);
    const QString log = QString::fromStdString((shared / "nobody.log").string());
    QProcessEnvironment environment = ProgramEnvironment(installation);
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("HOME", QString::fromStdString(shared.string()));
    environment.insert("KV_TEST_MESSAGE_LOG", log);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", KVBACKUPWIZ_LOGGED_PROGRAM});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(ReadAll(log), "238\t" + Text238(QString::fromStdString(fallback.string())).replace("\n", "\\n") + "\n");
}

// The second program shows message 202 (read through the message log of the
// program's test build) and ends; the first runs on undisturbed.
void ApplicationTest::aSecondProgramIsRefusedWhileTheFirstRuns()
{
    Installation installation;
    UseRuntimeDir(installation);
    const QString root = QString::fromStdString(installation.Dir().Root().string());
    QProcessEnvironment environment = ProgramEnvironment(installation);
    environment.insert("XDG_RUNTIME_DIR", qEnvironmentVariable("XDG_RUNTIME_DIR"));

    QProcess first;
    environment.insert("KV_TEST_MESSAGE_LOG", root + "/first.log");
    first.setProcessEnvironment(environment);
    first.start(KVBACKUPWIZ_LOGGED_PROGRAM, {});
    QVERIFY(first.waitForStarted());
    const std::string lockFile = platform::NamedMutexFile(platform::kKorvaleMutexName);
    QTRY_VERIFY_WITH_TIMEOUT(HoldsLock(first.processId(), lockFile), 20000);

    QProcess second;
    environment.insert("KV_TEST_MESSAGE_LOG", root + "/second.log");
    second.setProcessEnvironment(environment);
    second.start(KVBACKUPWIZ_LOGGED_PROGRAM, {"/recovery"});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(ReadAll(root + "/second.log"), "202\t" + kText202 + "\n");

    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(HoldsLock(first.processId(), lockFile));
    QCOMPARE(ReadAll(root + "/first.log"), QString());
    first.kill();
    QVERIFY(first.waitForFinished(20000));
}

// The message log is a hook of the test build only: the program users run
// does not know the variable, so no environment can make it answer or hide
// a message.
void ApplicationTest::speaksTheLanguageOfTheLocale_data()
{
    QTest::addColumn<QStringList>("locale");  // variable=value
    QTest::addColumn<bool>("japanese");
    QTest::newRow("LANG Japanese") << QStringList{"LANG=ja_JP.UTF-8"} << true;
    QTest::newRow("LANG English") << QStringList{"LANG=en_US.UTF-8"} << false;
    QTest::newRow("LANG German") << QStringList{"LANG=de_DE.UTF-8"} << false;
    QTest::newRow("nothing set") << QStringList{} << false;
    QTest::newRow("LANGUAGE first") << QStringList{"LANGUAGE=ja:en", "LANG=en_US.UTF-8"} << true;
    QTest::newRow("LANGUAGE under the C locale") << QStringList{"LANGUAGE=ja", "LANG=C"} << false;
    QTest::newRow("LC_ALL over LANG") << QStringList{"LC_ALL=ja_JP.UTF-8", "LANG=en_US.UTF-8"} << true;
    QTest::newRow("LC_MESSAGES over LANG") << QStringList{"LC_MESSAGES=en_GB.UTF-8", "LANG=ja_JP.UTF-8"} << false;
}

// The message the program shows while the Korvale application runs (read
// through the message log of its test build), in Japanese for a Japanese
// locale and in English for any other, from the translation the build made.
void ApplicationTest::speaksTheLanguageOfTheLocale()
{
    QFETCH(QStringList, locale);
    QFETCH(bool, japanese);
    Installation installation;
    UseRuntimeDir(installation);
    platform::NamedMutex korvale;
    QCOMPARE(korvale.Create(platform::kKorvaleMutexName), platform::NamedMutex::Result::Created);
    QProcessEnvironment environment = ProgramEnvironment(installation);
    environment.remove("LANG");
    for (const QString& setting : locale)
        environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
    const QString log = QString::fromStdString((installation.Dir().Root() / "messages.log").string());
    environment.insert("KV_TEST_MESSAGE_LOG", log);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(KVBACKUPWIZ_LOGGED_PROGRAM, {});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
    const QString english = QStringLiteral("The Korvale application is running. Quit it, then start the wizard again.");
    QCOMPARE(ReadAll(log), "202\t" + (japanese ? kText202 : english) + "\n");
}

void ApplicationTest::theProgramUsersRunHasNoMessageLog()
{
    QFile shipped(KVBACKUPWIZ_PROGRAM);
    QFile logged(KVBACKUPWIZ_LOGGED_PROGRAM);
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QVERIFY(logged.open(QIODevice::ReadOnly));
    const QByteArray variable = "KV_TEST_MESSAGE_LOG";
    QVERIFY(!shipped.readAll().contains(variable));
    QVERIFY(logged.readAll().contains(variable));
}

void ApplicationTest::answersHelpAndVersionBeforeAnyWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("outputStart");
    QTest::addColumn<QStringList>("outputMentions");
    const QString version = QStringLiteral("kvbackupwiz " KV_VERSION "\n");
    const QString usage = QStringLiteral("usage: kvbackupwiz [/recovery]\n");
    const QStringList options{"/recovery", "--help", "--version", "wizard.log", "KORVALE_CONFIG_DIR"};
    QTest::newRow("--version") << QStringList{"--version"} << version << QStringList{};
    QTest::newRow("--version after /recovery") << QStringList{"/recovery", "--version"} << version << QStringList{};
    QTest::newRow("--help") << QStringList{"--help"} << usage << options;
    QTest::newRow("-h") << QStringList{"-h"} << usage << options;
    QTest::newRow("--help before --version") << QStringList{"--help", "--version"} << usage << options;
    // The control: without either the program makes its application, which
    // cannot start on a platform that does not exist.
    QTest::newRow("neither") << QStringList{"/recovery"} << QString() << QStringList{};
}

// --help and --version print and end before the application object exists:
// on a Qt platform that does not exist, which ends any program that makes
// one, they still answer.
void ApplicationTest::answersHelpAndVersionBeforeAnyWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, outputStart);
    QFETCH(QStringList, outputMentions);
    Installation installation;
    UseRuntimeDir(installation);
    QProcessEnvironment environment = ProgramEnvironment(installation);
    environment.insert("QT_QPA_PLATFORM", "korvale-no-such-platform");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(KVBACKUPWIZ_PROGRAM, arguments);
    QVERIFY(program.waitForFinished(20000));
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    const QString errors = QString::fromUtf8(program.readAllStandardError());

    if (outputStart.isEmpty()) {
        QVERIFY(program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0);
        QCOMPARE(output, QString());
        return;
    }
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(errors, QString());
    QVERIFY2(output.startsWith(outputStart), qPrintable(output));
    for (const QString& mention : outputMentions)
        QVERIFY2(output.contains(mention), qPrintable(mention));
}

// Without an installation the first page shows message 201 and asks to
// close; the picture is taken all the same.
void ApplicationTest::snapshotToolSavesTheFirstPage()
{
    QSize sheetSize;
    {
        Installation installation;
        CKvBackupWiz sheet(QString{});
        sheet.show();
        sheetSize = sheet.size();
    }
    for (const bool installed : {true, false}) {
        Installation installation({.userDataDir = installed});
        const QString picture = QString::fromStdString((installation.Dir().Root() / "first-page.png").string());
        QProcess snap;
        snap.setProcessEnvironment(ProgramEnvironment(installation));
        snap.start(KVWIZSNAP_PROGRAM, {picture});
        QVERIFY(snap.waitForFinished(20000));
        QCOMPARE(snap.exitCode(), 0);
        const QString errors = QString::fromUtf8(snap.readAllStandardError());
        QCOMPARE(errors.contains("message 201: " + kText201), !installed);

        QCOMPARE(QImage(picture).size(), sheetSize);
    }
}

QTEST_MAIN(ApplicationTest)
#include "application_test.moc"
