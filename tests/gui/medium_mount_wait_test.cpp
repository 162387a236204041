// The drive pages' Next (dialogs 109 and 110) with a medium just put into a
// removable device that nothing has mounted, and a system bus that never
// answers: the disk service is waited for on a thread of its own while the
// window stays live and shows that it waits; Cancel ends the wait at once and
// the page stays as it was, and without Cancel the page goes on with its
// checks once the bound has passed. The removable device is a loop device
// made removable in a mount namespace of the program's own, entered before
// anything asks the drive map.
#include "app/kv_backup_wiz.h"
#include "platform/safe_removal.h"
#include "support/default_drive_map.h"
#include "support/drive_controls.h"
#include "support/expected_texts.h"
#include "support/removable_loop_device.h"
#include "support/fake_system_bus.h"
#include "support/message_boxes.h"
#include "support/sheet_driver.h"

#include <QtTest>

#include <chrono>

using namespace guitest;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testsupport::FakeSystemBus;

namespace {

const QString kPageButtons = QStringLiteral("Back:on Next:on Finish:hidden Cancel:on");
const QString kWaitButtons = QStringLiteral("Back:off Next:off Finish:hidden Cancel:on");
constexpr milliseconds kTick{20};
constexpr milliseconds kCancelAfter{400};
// What a wait may take beyond its end, on a loaded machine.
constexpr milliseconds kPrompt{1000};
constexpr milliseconds kMargin{2000};

// What the window shows at one moment of the wait.
QString WaitState(const CKvBackupWiz& sheet)
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return ButtonStates(sheet) + (sheet.currentPage()->isEnabled() ? " page:on" : " page:off") +
           (cursor && cursor->shape() == Qt::BusyCursor ? " busy" : " not busy");
}

// The sheet on the page, with the removable device's drive chosen, and a
// timer that counts while the test runs, so that a window that stops
// handling its events shows.
class MountWaitSetup {
public:
    explicit MountWaitSetup(int page)
        : m_map(m_dir), m_device(m_dir.Root(), 1), m_bus(m_dir.Root(), FakeSystemBus::Behaviour::Silent)
    {
        m_ticker.callOnTimeout([this] { ++m_ticks; });
        m_ticker.start(kTick);
        StartOn(m_sheet, page);
    }

    // False, with the reason in why, where the device cannot be faked.
    bool Ready(QString& why)
    {
        why = !m_device.Ready() ? QString::fromStdString("no removable device: " + m_device.WhyNot())
              : !m_bus.Ready()  ? QStringLiteral("no socket for the bus")
                                : QString();
        return why.isEmpty() && ChooseDrive(*m_sheet.currentPage(), QStringLiteral("%1:").arg(m_device.Letter()));
    }

    CKvBackupWiz& Sheet() { return m_sheet; }
    int Ticks() const { return m_ticks; }
    int Connections() const { return m_bus.Connections(); }

private:
    testsupport::TestDir m_dir;
    testsupport::DefaultDriveMap m_map;
    testsupport::RemovableLoopDevice m_device;
    FakeSystemBus m_bus;
    QTimer m_ticker;
    int m_ticks = 0;
    CKvBackupWiz m_sheet{QString{}};
};

void AddPages()
{
    QTest::addColumn<int>("page");
    QTest::newRow("backup destination") << 109;
    QTest::newRow("restore source") << 110;
}

}  // namespace

class MediumMountWaitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cancelEndsTheWait_data();
    void cancelEndsTheWait();
    void pageGoesOnAfterTheBound_data();
    void pageGoesOnAfterTheBound();
};

void MediumMountWaitTest::initTestCase()
{
    if (!testsupport::EnterPrivateMountNamespace())
        QSKIP("no mount namespace of the program's own (not root)");
}

void MediumMountWaitTest::cancelEndsTheWait_data()
{
    AddPages();
}

void MediumMountWaitTest::cancelEndsTheWait()
{
    QFETCH(int, page);
    MessageBoxes boxes;
    MountWaitSetup setup(page);
    QString why;
    if (!setup.Ready(why))
        QSKIP(qPrintable(why));
    CKvBackupWiz& sheet = setup.Sheet();
    QString during;
    int ticksAtCancel = 0;
    QTimer::singleShot(kCancelAfter, &sheet, [&] {
        during = WaitState(sheet);
        ticksAtCancel = setup.Ticks();
        Click(sheet, IDCANCEL);
    });

    const auto start = steady_clock::now();
    QVERIFY(Click(sheet, ID_WIZNEXT));
    const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    QCOMPARE(during, kWaitButtons + " page:off busy");
    QVERIFY2(ticksAtCancel >= 5, qPrintable(QStringLiteral("%1 ticks before Cancel").arg(ticksAtCancel)));
    QVERIFY2(took >= kCancelAfter && took < kCancelAfter + kPrompt,
             qPrintable(QStringLiteral("Next took %1 ms").arg(took.count())));
    QCOMPARE(setup.Connections(), 1);
    QCOMPARE(sheet.currentId(), page);
    QVERIFY(sheet.isVisible());
    QCOMPARE(boxes.Descriptions(), QString());
    QCOMPARE(WaitState(sheet), kPageButtons + " page:on not busy");
}

void MediumMountWaitTest::pageGoesOnAfterTheBound_data()
{
    AddPages();
}

void MediumMountWaitTest::pageGoesOnAfterTheBound()
{
    QFETCH(int, page);
    MessageBoxes boxes;
    boxes.Answer(QStringLiteral("OK"));
    MountWaitSetup setup(page);
    QString why;
    if (!setup.Ready(why))
        QSKIP(qPrintable(why));
    CKvBackupWiz& sheet = setup.Sheet();

    const auto start = steady_clock::now();
    QVERIFY(Click(sheet, ID_WIZNEXT));
    const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    QVERIFY2(took >= platform::kDiskServiceWait && took < platform::kDiskServiceWait + kMargin,
             qPrintable(QStringLiteral("Next took %1 ms").arg(took.count())));
    // The window went on handling its events all along.
    QVERIFY(setup.Ticks() >= int(platform::kDiskServiceWait / kTick / 2));
    QCOMPARE(boxes.Descriptions(), WarningBoxText(kText233));
    QCOMPARE(sheet.currentId(), page);
    QCOMPARE(WaitState(sheet), kPageButtons + " page:on not busy");
}

QTEST_MAIN(MediumMountWaitTest)
#include "medium_mount_wait_test.moc"
