// The rights restore page (dialog 118): the rights-restore component on the
// page's worker against a real rights server on loopback, the retry question
// 224 with a new component for each try, the browser opened on the address
// the component hands back, message 209, and Cancel while the worker runs.
#include "app/kv_backup_wiz.h"
#include "platform/shell_open.h"
#include "support/auth_server.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/recording_program.h"
#include "support/rights_setup.h"
#include "support/sheet_driver.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace guitest;
using testsupport::AuthAnswer;
using testsupport::AuthServer;
using testsupport::RecordingProgram;

Q_DECLARE_METATYPE(std::vector<AuthAnswer>)

namespace {

constexpr int kWorkerTimeoutMs = 20000;
// How long the end of the program may take once its sheet has gone: far
// below the exchange's time limit, which a worker waiting for the server
// would need.
constexpr qint64 kPromptEndMs = 1000;
const QString kPageButtons = QStringLiteral("Back:off Next:off Finish:hidden Cancel:on");
// The request for the licence that waits in the store of the installation.
const std::string kStoreRequest =
    "POST /auth application/x-www-form-urlencoded\tclient=KORVALE_BACKUP_WIZARD&licence=KV-1";
// An address whose every character must reach the browser as it is.
const std::string kAddress = "https://auth.example.com/step 2?id=\"KV-1\"&x='a b'; $(id) `id` 認証";

AuthAnswer WithUrl(int status, const std::string& url)
{
    return {status, "url=" + AuthServer::FormValue(url)};
}

// From the restore complete page, Yes to message 228, to 118, whose worker
// then starts. The user-interface thread has not run the worker's first
// call yet.
bool GoTo118(CKvBackupWiz& sheet, MessageBoxes& boxes)
{
    if (!GoToRestoreComplete(sheet))
        return false;
    boxes.Answer("はい(Y)");
    return Click(sheet, ID_WIZNEXT) && sheet.currentId() == 118;
}

QProgressBar* Bar(CKvBackupWiz& sheet)
{
    return sheet.page(118)->findChild<QProgressBar*>("1016");
}

// The finish page puts the restored database into place; give it one.
void MakeRestoredFiles(const Installation& installation)
{
    installation.WriteUserFile("Backup\\VtData.mdb", "restored database");
    installation.WriteUserFile("Packages\\VtData.mdb", "live database");
}

// The starts of browser, each a list of its arguments, sorted: once every
// expected address has been recorded, and a marker start asked for after
// them has been too (a start the page asked for by mistake has then most
// likely been recorded as well). Browser starts are separate processes: the
// order in which they record themselves is not the order of the requests.
std::vector<std::vector<std::string>> RecordedStarts(const RecordingProgram& browser, const QStringList& expected)
{
    for (const QString& address : expected) {
        if (!browser.WaitForStart({address.toStdString()}))
            return {{"(not recorded) " + address.toStdString()}};
    }
    const std::string marker = "https://marker.invalid/";
    platform::ShellOpen(browser.Path().string(), marker);
    if (!browser.WaitForStart({marker}))
        return {{"(marker not recorded)"}};
    std::vector<std::vector<std::string>> starts;
    for (const auto& start : browser.Starts()) {
        if (start != std::vector<std::string>{marker})
            starts.push_back(start);
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

std::vector<std::vector<std::string>> StartsOf(QStringList addresses)
{
    addresses.sort();
    std::vector<std::vector<std::string>> starts;
    for (const QString& address : addresses)
        starts.push_back({address.toStdString()});
    return starts;
}

// PATH set to one folder while the object lives.
class PathOnly {
public:
    explicit PathOnly(const std::filesystem::path& folder) : m_old(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        setenv("PATH", folder.c_str(), 1);
    }
    ~PathOnly() { setenv("PATH", m_old.c_str(), 1); }
    PathOnly(const PathOnly&) = delete;
    PathOnly& operator=(const PathOnly&) = delete;

private:
    std::string m_old;
};

}  // namespace

class RestoreDexProgressPageTest : public QObject {
    Q_OBJECT

private slots:
    void authenticatesWithTheServer_data();
    void authenticatesWithTheServer();
    void restoresTheRightsFileOrTheStore_data();
    void restoresTheRightsFileOrTheStore();
    void aDamagedRightsFileEndsTheWizardWithoutRetry();
    void withoutABrowserInTheRegistryStillAsksForTheLaunch_data();
    void withoutABrowserInTheRegistryStillAsksForTheLaunch();
    void cancelPausesTheWorker_data();
    void cancelPausesTheWorker();
    void aConfirmedCancelStartsNoBrowser();
    void aSilentServerIsLeftAtOnce_data();
    void aSilentServerIsLeftAtOnce();
    void answersProgressValuesAsTheBarTakesThem();
};

void RestoreDexProgressPageTest::authenticatesWithTheServer_data()
{
    QTest::addColumn<std::vector<AuthAnswer>>("answers");
    QTest::addColumn<QStringList>("retries");  // answers to message 224, in turn
    QTest::addColumn<int>("requests");
    QTest::addColumn<QStringList>("browser");  // the addresses the browser was started with
    QTest::addColumn<bool>("finished");       // on the finish page; else the wizard closed

    const std::vector<AuthAnswer> twiceRefused = {{401, ""}, {403, ""}, {200, ""}};
    QTest::newRow("refused twice, accepted after Retry")
        << twiceRefused << QStringList{kRetry, kRetry} << 3 << QStringList{} << true;
    QTest::newRow("refused with an address, Cancel")
        << std::vector<AuthAnswer>{WithUrl(401, kAddress)} << QStringList{kCancel} << 1
        << QStringList{QString::fromStdString(kAddress)} << false;
    QTest::newRow("refused without an address, Cancel")
        << std::vector<AuthAnswer>{{403, ""}} << QStringList{kCancel} << 1 << QStringList{} << false;
    QTest::newRow("accepted without an address")
        << std::vector<AuthAnswer>{{200, ""}} << QStringList{} << 1 << QStringList{} << true;
    QTest::newRow("accepted with an address")
        << std::vector<AuthAnswer>{WithUrl(200, kAddress)} << QStringList{} << 1
        << QStringList{QString::fromStdString(kAddress)} << true;
    QTest::newRow("an empty address replaces an earlier one")
        << std::vector<AuthAnswer>{WithUrl(401, "https://example.com/first"), {200, "url="}} << QStringList{kRetry}
        << 2 << QStringList{} << true;
    QTest::newRow("no address keeps an earlier one")
        << std::vector<AuthAnswer>{WithUrl(401, "https://example.com/first"), {200, ""}} << QStringList{kRetry} << 2
        << QStringList{"https://example.com/first"} << true;
    // The answer may have been altered on the way: only http and https
    // addresses reach the browser.
    QTest::newRow("an option instead of an address")
        << std::vector<AuthAnswer>{WithUrl(200, "-h")} << QStringList{} << 1 << QStringList{} << true;
    QTest::newRow("an option with a command, Cancel")
        << std::vector<AuthAnswer>{WithUrl(401, "--renderer-cmd-prefix=id")} << QStringList{kCancel} << 1
        << QStringList{} << false;
    QTest::newRow("another scheme") << std::vector<AuthAnswer>{WithUrl(200, "file:///etc/passwd")} << QStringList{} << 1
                                    << QStringList{} << true;
    QTest::newRow("server error counts as a failed authentication")
        << std::vector<AuthAnswer>{{500, ""}, {200, ""}} << QStringList{kRetry} << 2 << QStringList{} << true;
}

// Recovery mode: the component authenticates the licences of the store.
// Each try is a new component instance and makes one request.
void RestoreDexProgressPageTest::authenticatesWithTheServer()
{
    QFETCH(std::vector<AuthAnswer>, answers);
    QFETCH(QStringList, retries);
    QFETCH(int, requests);
    QFETCH(QStringList, browser);
    QFETCH(bool, finished);
    Installation installation;
    RecordingProgram program(installation.Dir().Root(), "browser");
    UseBrowser(installation, program.Path());
    AuthServer server(answers);
    UseAuthServer(installation, server.Url());
    MessageBoxes boxes;
    CKvBackupWiz sheet(QStringLiteral("/recovery"));
    QVERIFY(GoTo118(sheet, boxes));
    QCOMPARE(ButtonStates(sheet), kPageButtons);
    for (const QString& retry : retries)
        boxes.Answer(retry);
    QStringList expectedBoxes{WarningQuestionBoxText(kText228)};
    for (int i = 0; i < retries.size(); ++i)
        expectedBoxes << WarningRetryBoxText(kText224);
    if (!finished) {
        boxes.Answer("OK");
        expectedBoxes << ErrorBoxText(kText209);
        // The browser opens before message 209.
        boxes.Inspect([&](QMessageBox& box) {
            if (box.text() == kText209 && !browser.isEmpty())
                QVERIFY(program.WaitForStart({browser.front().toStdString()}));
        });
    }

    if (finished)
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 119, kWorkerTimeoutMs);
    else
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kWorkerTimeoutMs);
    QCOMPARE(boxes.Descriptions(), expectedBoxes.join('\n'));
    QVERIFY(boxes.AllAnswered());
    QCOMPARE(server.Requests(), std::vector<std::string>(std::size_t(requests), kStoreRequest));
    QCOMPARE(RecordedStarts(program, browser), StartsOf(browser));
    if (!finished)
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
}

void RestoreDexProgressPageTest::restoresTheRightsFileOrTheStore_data()
{
    QTest::addColumn<QString>("rightsFile");
    QTest::addColumn<QString>("path");  // as the component receives it

    QTest::newRow("no rights file (recovery)") << "" << "(null)";
    QTest::newRow("restored rights file") << "C:\\Korvale\\Backup\\dexright.dbk"
                                          << "C:\\Korvale\\Backup\\dexright.dbk";
    QTest::newRow("restored rights file, name outside ASCII")
        << "C:\\Korvale\\Backup\\権利 ソ.dbk" << "C:\\Korvale\\Backup\\権利 ソ.dbk";
}

// What the component is given: the path (null without a rights file), the
// caller's name, 0, an address pointer set to null, the sink's identifier.
// The rights file is set as the restore run leaves it.
void RestoreDexProgressPageTest::restoresTheRightsFileOrTheStore()
{
    QFETCH(QString, rightsFile);
    QFETCH(QString, path);
    Installation installation;
    MakeRestoredFiles(installation);
    UseScriptedRights(installation, {.progress = "0,100"});
    MessageBoxes boxes;
    CKvBackupWiz sheet(QStringLiteral("/recovery"));
    sheet.SetRightsFile(rightsFile.toStdString());
    QVERIFY(GoTo118(sheet, boxes));
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 119, kWorkerTimeoutMs);
    QCOMPARE(ScriptedCalls(installation),
             QStringList{"Restore " + path + " KORVALE_BACKUP_WIZARD 0 null {6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A16} answers 0,0"});
    QCOMPARE(boxes.Descriptions(), WarningQuestionBoxText(kText228));
}

void RestoreDexProgressPageTest::aDamagedRightsFileEndsTheWizardWithoutRetry()
{
    Installation installation;
    installation.WriteUserFile("Backup\\dexright.dbk", "KORVALE-RIGHTS-BACKUP 1\ndamaged\n");
    AuthServer server({{200, ""}});
    UseAuthServer(installation, server.Url());
    MessageBoxes boxes;
    CKvBackupWiz sheet(QStringLiteral("/recovery"));
    sheet.SetRightsFile("C:\\Korvale\\Backup\\dexright.dbk");
    QVERIFY(GoTo118(sheet, boxes));
    boxes.Answer("OK");
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kWorkerTimeoutMs);
    QCOMPARE(boxes.Descriptions(), WarningQuestionBoxText(kText228) + "\n" + ErrorBoxText(kText209));
    QVERIFY(server.Requests().empty());
}

void RestoreDexProgressPageTest::withoutABrowserInTheRegistryStillAsksForTheLaunch_data()
{
    QTest::addColumn<bool>("openerInPath");
    QTest::newRow("xdg-open in PATH") << true;
    QTest::newRow("xdg-open missing") << false;
}

// With no browser key the launch goes to the desktop's opener; where there
// is none, nothing is said and the wizard goes on.
void RestoreDexProgressPageTest::withoutABrowserInTheRegistryStillAsksForTheLaunch()
{
    QFETCH(bool, openerInPath);
    Installation installation;
    AuthServer server({WithUrl(200, kAddress)});
    UseAuthServer(installation, server.Url());
    const std::filesystem::path bin = installation.Dir().Root() / "bin";
    std::filesystem::create_directories(bin);
    std::optional<RecordingProgram> opener;
    if (openerInPath)
        opener.emplace(bin, "xdg-open");
    const PathOnly path(bin);
    MessageBoxes boxes;
    CKvBackupWiz sheet(QStringLiteral("/recovery"));
    QVERIFY(GoTo118(sheet, boxes));
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 119, kWorkerTimeoutMs);
    if (opener)
        QVERIFY(opener->WaitForStart({kAddress}));
    QCOMPARE(boxes.Descriptions(), WarningQuestionBoxText(kText228));
}

void RestoreDexProgressPageTest::cancelPausesTheWorker_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("No: the restore goes on") << "いいえ(N)";
    QTest::newRow("Yes: it stops without a message") << "はい(Y)";
}

// As on the rights backup page: the question comes while the component
// runs, before it has asked the server.
void RestoreDexProgressPageTest::cancelPausesTheWorker()
{
    QFETCH(QString, answer);
    const bool yes = answer == "はい(Y)";
    Installation installation;
    AuthServer server({{200, ""}});
    UseAuthServer(installation, server.Url());
    MessageBoxes boxes;
    CKvBackupWiz sheet(QStringLiteral("/recovery"));
    QVERIFY(GoTo118(sheet, boxes));
    ProgressPositions bar(Bar(sheet));
    std::size_t requestsWhileAsked = 99;
    boxes.Inspect([&](QMessageBox& box) {
        if (box.text() != kText207)
            return;
        QTest::qWait(50);
        requestsWhileAsked = server.Requests().size();
    });
    boxes.Answer(answer);
    QVERIFY(Click(sheet, IDCANCEL));
    if (yes) {
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kWorkerTimeoutMs);
        QTest::qWait(200);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 119, kWorkerTimeoutMs);
    }
    QCOMPARE(requestsWhileAsked, 0u);
    QCOMPARE(boxes.Descriptions(), WarningQuestionBoxText(kText228) + "\n" + QuestionBoxText(kText207));
    QCOMPARE(server.Requests().size(), yes ? 0u : 1u);
    QCOMPARE(bar.Positions(), yes ? QList<int>{} : QList<int>({40, 80, 100}));
}

// The component hands back an address also when it was stopped; after a
// confirmed Cancel nothing more happens, the browser included.
void RestoreDexProgressPageTest::aConfirmedCancelStartsNoBrowser()
{
    Installation installation;
    RecordingProgram program(installation.Dir().Root(), "browser");
    UseBrowser(installation, program.Path());
    UseScriptedRights(installation, {.progress = "0,50,100", .url = "https://example.com/after-cancel"});
    MessageBoxes boxes;
    {
        CKvBackupWiz sheet(QStringLiteral("/recovery"));
        QVERIFY(GoTo118(sheet, boxes));
        boxes.Answer("はい(Y)");
        QVERIFY(Click(sheet, IDCANCEL));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kWorkerTimeoutMs);
    }  // the page waits for its worker as it goes
    const QStringList calls = ScriptedCalls(installation);
    QCOMPARE(calls.size(), 1);
    QVERIFY2(QRegularExpression(" answers (0,)*1$").match(calls.front()).hasMatch(), qPrintable(calls.front()));
    QCOMPARE(RecordedStarts(program, {}), StartsOf({}));
    QCOMPARE(boxes.Descriptions(), WarningQuestionBoxText(kText228) + "\n" + QuestionBoxText(kText207));
}

void RestoreDexProgressPageTest::aSilentServerIsLeftAtOnce_data()
{
    QTest::addColumn<bool>("cancel");  // Cancel confirmed; else the sheet goes without a question
    QTest::newRow("Cancel confirmed") << true;
    QTest::newRow("the sheet destroyed while the run works") << false;
}

// The request to a server that never answers ends as soon as the user has
// confirmed Cancel, or the sheet has gone: the worker that the program waits
// for as it ends is over at once, not when the exchange's time limit runs
// out.
void RestoreDexProgressPageTest::aSilentServerIsLeftAtOnce()
{
    QFETCH(bool, cancel);
    Installation installation;
    AuthServer server({{AuthAnswer::kSilent, ""}});
    UseAuthServer(installation, server.Url());
    MessageBoxes boxes;
    QElapsedTimer sinceStop;
    {
        CKvBackupWiz sheet(QStringLiteral("/recovery"));
        QVERIFY(GoTo118(sheet, boxes));
        QTRY_COMPARE_WITH_TIMEOUT(server.Requests().size(), 1u, kWorkerTimeoutMs);
        sinceStop.start();
        if (cancel) {
            boxes.Answer("はい(Y)");
            QVERIFY(Click(sheet, IDCANCEL));
            QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kWorkerTimeoutMs);
        }
    }  // the page waits for its worker as it goes
    const qint64 elapsed = sinceStop.elapsed();
    QVERIFY2(elapsed < kPromptEndMs, qPrintable(QStringLiteral("the worker ended after %1 ms").arg(elapsed)));
    QCOMPARE(boxes.Descriptions(),
             WarningQuestionBoxText(kText228) + (cancel ? "\n" + QuestionBoxText(kText207) : QString()));
}

void RestoreDexProgressPageTest::answersProgressValuesAsTheBarTakesThem()
{
    Installation installation;
    UseScriptedRights(installation, {.progress = "20,102,-3,60,101,90"});
    MessageBoxes boxes;
    CKvBackupWiz sheet(QStringLiteral("/recovery"));
    QVERIFY(GoTo118(sheet, boxes));
    ProgressPositions bar(Bar(sheet));
    boxes.Answer("OK");
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kWorkerTimeoutMs);
    QCOMPARE(bar.Positions(), QList<int>({20, 0, 60}));
    QCOMPARE(ScriptedCalls(installation).join('\n'),
             "Restore (null) KORVALE_BACKUP_WIZARD 0 null {6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A16} answers 0,0,0,0,1");
    QCOMPARE(boxes.Descriptions(), WarningQuestionBoxText(kText228) + "\n" + ErrorBoxText(kText209));
}

QTEST_MAIN(RestoreDexProgressPageTest)
#include "restore_dex_progress_page_test.moc"
