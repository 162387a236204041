// The drive map while media come and go: tmpfs media mounted under a media
// root of the test's own, with the default map (no drives.ini) and with
// drives declared on mount points. Rows where the machine refuses to mount
// are skipped and say so.
#include "platform/config.h"
#include "platform/media_drives.h"
#include "platform/drive_map.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/volume_info.h"

#include "support/test_dir.h"
#include "support/tmpfs_mount.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <sys/mount.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;
using testsupport::DriveDecl;
using testsupport::TestDir;
using testsupport::TmpfsMount;

namespace {

constexpr std::uint64_t kMediumBytes = 1 << 20;

// "D:STICK_A E:CARD": each drive but C: with the folder its medium is mounted
// on, "-" for a device without its medium.
std::string DriveLetters()
{
    std::string text;
    for (const platform::DriveSpec& drive : *platform::Drives()) {
        if (drive.letter == 'C')
            continue;
        if (!text.empty())
            text += ' ';
        text += std::string(1, drive.letter) + ":" +
                (drive.mediumIn ? fs::path(drive.target).filename().string() : std::string("-"));
    }
    return text;
}

platform::DriveSpec HostRoot()
{
    return platform::DriveSpec{.letter = 'C', .target = "/"};
}

class MediaRoot {
public:
    explicit MediaRoot(const TestDir& dir) : m_root(dir.Root() / "media")
    {
        fs::create_directories(m_root / "user");
        setenv(platform::kMediaRootsVariable, m_root.c_str(), 1);
        fs::remove(dir.ConfigDir() / "drives.ini");
        platform::ReloadConfig();
    }
    ~MediaRoot() { unsetenv(platform::kMediaRootsVariable); }

    fs::path Folder(const std::string& label) const { return m_root / "user" / label; }

private:
    fs::path m_root;
};

// One mount event of the default map and the drives after it. A stick pulled
// from a port and another pushed into it get the same letter; another device
// the lowest free letter from D:.
TEST(LiveDriveMapTest, DefaultMapFollowsMountsWithLettersAUserCanFollow)
{
    TestDir dir;
    MediaRoot media(dir);
    const fs::path outside = dir.Root() / "elsewhere";
    fs::create_directories(outside);
    std::map<std::string, std::unique_ptr<TmpfsMount>> mounted;

    const struct {
        const char* event;
        const char* source;  // "" unmounts label
        const char* label;
        const char* expected;
    } rows[] = {
        {"a stick in port 1", "usb-port1", "STICK_A", "D:STICK_A"},
        {"a card in port 2", "usb-port2", "CARD", "D:STICK_A E:CARD"},
        {"the stick pulled", "", "STICK_A", "E:CARD"},
        {"another stick in port 1", "usb-port1", "STICK_B", "D:STICK_B E:CARD"},
        {"that stick pulled", "", "STICK_B", "E:CARD"},
        {"a stick in port 3", "usb-port3", "STICK_C", "D:STICK_C E:CARD"},
        {"the first stick back in port 1", "usb-port1", "STICK_A", "D:STICK_C E:CARD F:STICK_A"},
        {"the card pulled", "", "CARD", "D:STICK_C F:STICK_A"},
        {"a mount outside the media roots", "usb-port4", "", "D:STICK_C F:STICK_A"},
        {"the card back", "usb-port2", "CARD", "D:STICK_C E:CARD F:STICK_A"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        const std::string label = row.label;
        const fs::path folder = label.empty() ? outside : media.Folder(label);
        if (*row.source == '\0') {
            mounted.at(label)->Detach();
        } else {
            fs::create_directories(folder);
            auto mount = std::make_unique<TmpfsMount>(folder, kMediumBytes, row.source);
            if (!mount->Mounted()) {
                std::cout << "skipped, mounting refused: " << row.event << std::endl;
                return;
            }
            mounted[label] = std::move(mount);
        }
        EXPECT_EQ(DriveLetters(), row.expected);
        // Every listed medium is what its letter reaches.
        for (const platform::DriveSpec& drive : *platform::Drives()) {
            const std::string root = std::string(1, drive.letter) + ":\\";
            if (drive.letter == 'C')
                continue;
            EXPECT_TRUE(platform::IsMediumPresent(root)) << root;
            EXPECT_EQ(platform::GetDriveType(root), DRIVE_RAMDISK) << root;
            platform::File file;
            ASSERT_TRUE(file.Open(root + "probe", platform::File::Mode::CreateWrite)) << root;
            file.Close();
            EXPECT_TRUE(fs::exists(fs::path(drive.target) / "probe")) << root;
        }
    }
}

class BindMount {
public:
    BindMount(const fs::path& from, const fs::path& to) : m_to(to)
    {
        fs::create_directories(to);
        m_mounted = ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount()
    {
        if (m_mounted)
            ::umount2(m_to.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool Mounted() const { return m_mounted; }

private:
    fs::path m_to;
    bool m_mounted = false;
};

// Real mounts of one source, one medium mounted twice and a folder of it
// mounted elsewhere: each is a drive of its own that keeps its letter when
// another goes, and each letter reaches its own mount.
TEST(LiveDriveMapTest, RealMountsOfOneMediumKeepTheirLetters)
{
    TestDir dir;
    MediaRoot media(dir);
    fs::create_directories(media.Folder("STICK"));
    fs::create_directories(media.Folder("STICK2"));
    TmpfsMount stick(media.Folder("STICK"), kMediumBytes, "usb-port1");
    TmpfsMount second(media.Folder("STICK2"), kMediumBytes, "usb-port1");
    if (!stick.Mounted() || !second.Mounted()) {
        std::cout << "skipped, mounting refused: mounts of one source" << std::endl;
        return;
    }
    EXPECT_EQ(DriveLetters(), "D:STICK E:STICK2");
    fs::create_directories(media.Folder("STICK") / "sub");
    BindMount twice(media.Folder("STICK"), media.Folder("TWICE"));
    ASSERT_TRUE(twice.Mounted());
    EXPECT_EQ(DriveLetters(), "D:STICK E:STICK2 F:TWICE");
    BindMount part(media.Folder("STICK") / "sub", media.Folder("PART"));
    ASSERT_TRUE(part.Mounted());
    EXPECT_EQ(DriveLetters(), "D:STICK E:STICK2 F:TWICE G:PART");

    stick.Detach();
    EXPECT_EQ(DriveLetters(), "E:STICK2 F:TWICE G:PART");
    platform::File file;
    ASSERT_TRUE(file.Open("G:\\probe", platform::File::Mode::CreateWrite));
    file.Close();
    EXPECT_EQ(platform::GetFileAttributes("F:\\sub\\probe"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(platform::GetFileAttributes("E:\\probe"), INVALID_FILE_ATTRIBUTES);

    second.Detach();
    EXPECT_EQ(DriveLetters(), "F:TWICE G:PART");
    TmpfsMount again(media.Folder("STICK2"), kMediumBytes, "usb-port1");
    EXPECT_EQ(DriveLetters(), "D:STICK2 F:TWICE G:PART");
}

// A file system mounted below a medium's root is read and written through
// the medium's letter; the medium swapped under it is still noticed.
TEST(LiveDriveMapTest, FileSystemBelowAMediumIsPartOfIt)
{
    TestDir dir;
    const fs::path point = dir.AddDrive('E', DriveDecl{.type = "removable", .mountPoint = true});
    auto medium = std::make_unique<TmpfsMount>(point, kMediumBytes, "usb-stick");
    if (!medium->Mounted()) {
        std::cout << "skipped, mounting refused: a file system below a medium" << std::endl;
        return;
    }
    fs::create_directories(point / "inner");
    TmpfsMount inner(point / "inner", kMediumBytes, "inner-card");
    ASSERT_TRUE(inner.Mounted());
    platform::File written;
    ASSERT_TRUE(written.Open("E:\\inner\\BKUP_001.KVA", platform::File::Mode::CreateWrite));
    written.Write("piece", 5);
    written.Close();
    platform::File read;
    ASSERT_TRUE(read.Open("E:\\inner\\BKUP_001.KVA", platform::File::Mode::Read));
    char text[8] = {};
    EXPECT_EQ(read.Read(text, 2), 2u);

    medium.reset();
    TmpfsMount swapped(point, kMediumBytes, "usb-stick");
    int readError = 0;
    try {
        read.Read(text + 2, 3);
    } catch (const platform::FileException& e) {
        readError = e.Error();
    }
    EXPECT_EQ(readError, ENOMEDIUM);
    EXPECT_EQ(std::string(text), "pi");
}

// A removable device is a drive also while its medium is out, and keeps its
// letter; its medium mounted takes that letter.
TEST(LiveDriveMapTest, RemovableDeviceKeepsItsLetterWithoutItsMedium)
{
    const std::vector<platform::MountEntry> none;
    const std::vector<std::string> roots{"/media"};
    const std::vector<platform::RemovableDevice> devices{{"/dev/kvtest-sr0", DRIVE_CDROM, "/dev/kvtest-sr0"},
                                                         {"/dev/kvtest-sdb", DRIVE_REMOVABLE, "/dev/kvtest-sdb"}};
    platform::LetterMemory memory;
    const auto letters = [&](const std::vector<platform::MountEntry>& mounts) {
        std::string text;
        for (const platform::DriveSpec& drive : platform::MapWithMedia({HostRoot()}, mounts, devices, roots, memory))
            text += std::string(1, drive.letter) + "=" + (drive.mediumIn ? drive.target : drive.device + " out") + " ";
        return text;
    };
    EXPECT_EQ(letters(none), "C=/ D=/dev/kvtest-sr0 out E=/dev/kvtest-sdb out ");
    EXPECT_EQ(letters({{"/dev/kvtest-sdb", "/media/u/CARD", "vfat"}}), "C=/ D=/dev/kvtest-sr0 out E=/media/u/CARD ");
    EXPECT_EQ(letters({{"/dev/kvtest-sdb", "/media/u/OTHER", "vfat"}, {"/dev/kvtest-sr0", "/media/u/DISC", "iso9660"}}),
              "C=/ D=/media/u/DISC E=/media/u/OTHER ");
    EXPECT_EQ(letters(none), "C=/ D=/dev/kvtest-sr0 out E=/dev/kvtest-sdb out ");
}

// Drives of one disk, of one mount source and of one medium mounted twice
// keep their letters whatever of the others goes. Origins stand for what
// udev tells: two partitions of the disk in port pci-1, and an encrypted
// medium (dm-0) on the first partition of the disk in port pci-2.
TEST(LiveDriveMapTest, DrivesOfOneDiskKeepTheirLettersWhileTheOthersGo)
{
    const std::vector<std::string> roots{"/media"};
    const std::vector<platform::RemovableDevice> devices{{"pci-1", DRIVE_REMOVABLE, "/dev/kvtest-sdb"},
                                                         {"pci-2", DRIVE_REMOVABLE, "/dev/kvtest-sdc"}};
    const auto originOf = [](const platform::MountEntry& mount) -> platform::MediumOrigin {
        if (mount.device == "/dev/kvtest-sdb1")
            return {"pci-1", 1};
        if (mount.device == "/dev/kvtest-sdb2")
            return {"pci-1", 2};
        if (mount.device == "/dev/dm-0")
            return {"pci-2", 1};
        return {mount.device, 0};
    };
    const platform::MountEntry a{"/dev/kvtest-sdb1", "/media/u/A", "ext4", 30, 1, makedev(8, 17)};
    const platform::MountEntry b{"/dev/kvtest-sdb2", "/media/u/B", "ext4", 31, 1, makedev(8, 18)};
    const platform::MountEntry secret{"/dev/dm-0", "/media/u/SECRET", "ext4", 32, 1, makedev(253, 0)};
    const platform::MountEntry aAgain{"/dev/kvtest-sdb1", "/media/u/A", "ext4", 40, 1, makedev(8, 17)};
    const platform::MountEntry bAgain{"/dev/kvtest-sdb2", "/media/u/B", "ext4", 41, 1, makedev(8, 18)};
    const platform::MountEntry aTwice{"/dev/kvtest-sdb1", "/media/u/A2", "ext4", 42, 1, makedev(8, 17)};
    const platform::MountEntry hidden{"/dev/kvtest-sdb1", "/media/u/B", "ext4", 43, 41, makedev(8, 17)};
    const struct {
        const char* event;
        std::vector<platform::MountEntry> mounts;
        const char* expected;
    } rows[] = {
        {"two slots", {}, "D=/dev/kvtest-sdb out E=/dev/kvtest-sdc out "},
        {"both partitions mounted", {a, b}, "D=/media/u/A E=/dev/kvtest-sdc out F=/media/u/B "},
        {"the first released", {b}, "E=/dev/kvtest-sdc out F=/media/u/B "},
        {"an encrypted medium in the other slot", {b, secret}, "E=/media/u/SECRET F=/media/u/B "},
        {"the second released", {secret}, "D=/dev/kvtest-sdb out E=/media/u/SECRET "},
        {"the stick back", {aAgain, secret, bAgain}, "D=/media/u/A E=/media/u/SECRET F=/media/u/B "},
        {"its first partition mounted twice",
         {aAgain, secret, bAgain, aTwice},
         "D=/media/u/A E=/media/u/SECRET F=/media/u/B G=/media/u/A2 "},
        {"the first mount of it gone", {secret, bAgain, aTwice}, "E=/media/u/SECRET F=/media/u/B G=/media/u/A2 "},
        {"a mount over another one", {secret, bAgain, aTwice, hidden}, "D=/media/u/B E=/media/u/SECRET G=/media/u/A2 "},
    };
    platform::LetterMemory memory;
    for (const auto& row : rows) {
        std::string letters;
        for (const platform::DriveSpec& drive :
             platform::MapWithMedia({HostRoot()}, row.mounts, devices, roots, memory, originOf)) {
            if (drive.letter != 'C')
                letters +=
                    std::string(1, drive.letter) + "=" + (drive.mediumIn ? drive.target : drive.device + " out") + " ";
        }
        EXPECT_EQ(letters, row.expected) << row.event;
    }
}

// Declared drives keep their letters and folders: a medium whose letter gets
// declared takes the next free one, and a medium mounted on a declared
// drive's folder is that drive, its disk no slot of its own.
TEST(LiveDriveMapTest, DeclaredLettersAndFoldersStayTheDeclaredDrives)
{
    const std::vector<std::string> roots{"/media"};
    const std::vector<platform::RemovableDevice> devices{{"pci-1", DRIVE_REMOVABLE, "/dev/kvtest-sdb"},
                                                         {"pci-2", DRIVE_REMOVABLE, "/dev/kvtest-sdc"}};
    const auto originOf = [](const platform::MountEntry& mount) -> platform::MediumOrigin {
        return {mount.device == "/dev/kvtest-sdb1" ? "pci-1" : "pci-2", 1};
    };
    const platform::MountEntry stick{"/dev/kvtest-sdc1", "/media/u/STICK", "ext4", 30, 1, makedev(8, 33)};
    const platform::MountEntry known{"/dev/kvtest-sdb1", "/media/u/KNOWN", "ext4", 31, 1, makedev(8, 17)};
    const platform::DriveSpec knownDrive{.letter = 'G', .target = "/media/u/KNOWN", .mountPoint = true};
    const platform::DriveSpec declaredD{.letter = 'D', .target = "/srv/d"};
    const struct {
        const char* event;
        std::vector<platform::DriveSpec> declared;
        std::vector<platform::MountEntry> mounts;
        const char* expected;
    } rows[] = {
        {"a stick", {HostRoot()}, {stick}, "C=/ D=/media/u/STICK E=/dev/kvtest-sdb out "},
        {"its letter declared",
         {HostRoot(), declaredD},
         {stick},
         "C=/ D=/srv/d E=/dev/kvtest-sdb out F=/media/u/STICK "},
        {"a drive declared on a medium's folder",
         {HostRoot(), declaredD, knownDrive},
         {stick, known},
         "C=/ D=/srv/d F=/media/u/STICK G=/media/u/KNOWN "},
    };
    platform::LetterMemory memory;
    for (const auto& row : rows) {
        std::string letters;
        for (const platform::DriveSpec& drive :
             platform::MapWithMedia(row.declared, row.mounts, devices, roots, memory, originOf))
            letters +=
                std::string(1, drive.letter) + "=" + (drive.mediumIn ? drive.target : drive.device + " out") + " ";
        EXPECT_EQ(letters, row.expected) << row.event;
    }
}

// A drive declared on a mount point has its medium only while something is
// mounted there: never the folder below it, not even when it is lazily
// unmounted with a file open on it.
TEST(LiveDriveMapTest, DeclaredMountPointHasAMediumOnlyWhileMounted)
{
    TestDir dir;
    const fs::path point = dir.AddDrive('E', DriveDecl{.type = "removable", .mountPoint = true});
    const fs::path undeclared = dir.AddDrive('F', DriveDecl{.mountPoint = true});
    const auto state = [](const std::string& root) {
        platform::File file;
        const bool written = file.Open(root + "BKUP_000.KVA", platform::File::Mode::OpenOrCreateWrite);
        const int error = written ? 0 : errno;
        return std::string(platform::IsMediumPresent(root) ? "present" : "absent") + " type " +
               std::to_string(platform::GetDriveType(root)) + (written ? " written" : " refused") +
               (error == ENOMEDIUM ? " (no medium)" : "") +
               (platform::GetDiskFreeSpaceEx(root, nullptr, nullptr, nullptr) ? " free space" : "");
    };
    EXPECT_EQ(state("E:\\"), "absent type 2 refused (no medium)");
    EXPECT_EQ(state("F:\\"), "absent type 2 refused (no medium)");
    EXPECT_TRUE(fs::is_empty(point));

    TmpfsMount medium(point, kMediumBytes, "usb-stick");
    if (!medium.Mounted()) {
        std::cout << "skipped, mounting refused: a medium on the mount point" << std::endl;
        return;
    }
    EXPECT_EQ(state("E:\\"), "present type 2 written free space");
    platform::File open;
    ASSERT_TRUE(open.Open("E:\\BKUP_001.KVA", platform::File::Mode::CreateWrite));
    open.Write("piece", 5);
    medium.Detach();
    EXPECT_EQ(state("E:\\"), "absent type 2 refused (no medium)");
    // The open file is still there for the kernel, but the medium is not.
    int writeError = 0;
    try {
        open.Write("piece", 5);
    } catch (const platform::FileException& e) {
        writeError = e.Error();
    }
    EXPECT_EQ(writeError, ENOMEDIUM);
    EXPECT_TRUE(fs::is_empty(point)) << "written to the disk below the medium";
    EXPECT_TRUE(fs::is_empty(undeclared));
}

// Questions about a drive that is no mount point do not look at the mount
// table; a mount between them is still seen by the next question about the
// mount point and by the whole map.
TEST(LiveDriveMapTest, MountSeenAfterQuestionsAboutAFixedDrive)
{
    TestDir dir;
    dir.AddDrive('C', DriveDecl{.type = "fixed"});
    const fs::path point = dir.AddDrive('E', DriveDecl{.type = "removable", .mountPoint = true});
    const auto mediumIn = [](char letter) {
        const std::shared_ptr<const platform::DriveSpec> drive = platform::FindDrive(letter);
        return drive && drive->mediumIn;
    };
    const auto inTheMap = [](char letter) {
        for (const platform::DriveSpec& drive : *platform::Drives())
            if (drive.letter == letter)
                return drive.mediumIn;
        return false;
    };
    ASSERT_TRUE(mediumIn('C'));
    ASSERT_FALSE(mediumIn('E'));

    TmpfsMount medium(point, kMediumBytes, "usb-stick");
    if (!medium.Mounted()) {
        std::cout << "skipped, mounting refused: a mount between questions about a fixed drive" << std::endl;
        return;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(mediumIn('C'));
    EXPECT_TRUE(mediumIn('E'));
    EXPECT_TRUE(inTheMap('E'));

    medium.Detach();
    EXPECT_TRUE(mediumIn('C'));
    EXPECT_FALSE(inTheMap('E'));
    EXPECT_FALSE(mediumIn('E'));
}

// Media mounted under the media roots are drives beside those drives.ini
// declares: from the lowest letter no declared drive has, a mount on a
// declared drive's folder being that drive and no other, and a letter that
// gets declared while a medium has it going to the declared drive.
TEST(LiveDriveMapTest, DeclaredDrivesAndMediaAreListedTogether)
{
    TestDir dir;
    const fs::path user = dir.Root() / "media" / "user";
    dir.AddDrive('C', DriveDecl{.type = "fixed"});
    dir.AddDrive('E', DriveDecl{.path = (user / "KNOWN").string(), .type = "removable", .mountPoint = true});
    std::map<std::string, std::unique_ptr<TmpfsMount>> mounted;

    const struct {
        const char* event;
        const char* label;  // "" declares D:
        const char* expected;
    } rows[] = {
        {"nothing mounted", nullptr, "E:-"},
        {"a stick", "STICK", "D:STICK E:-"},
        {"the declared drive's medium", "KNOWN", "D:STICK E:KNOWN"},
        {"a card", "CARD", "D:STICK E:KNOWN F:CARD"},
        {"D: declared", "", "D:drive_D E:KNOWN F:CARD G:STICK"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        if (row.label && *row.label == '\0') {
            dir.AddDrive('D', DriveDecl{.type = "fixed"});
        } else if (row.label) {
            fs::create_directories(user / row.label);
            auto mount = std::make_unique<TmpfsMount>(user / row.label, kMediumBytes, std::string("usb-") + row.label);
            if (!mount->Mounted()) {
                std::cout << "skipped, mounting refused: " << row.event << std::endl;
                return;
            }
            mounted[row.label] = std::move(mount);
        }
        EXPECT_EQ(DriveLetters(), row.expected);
    }
    // Each letter reaches its own folder.
    std::string host;
    ASSERT_TRUE(platform::ToHostPath("G:\\probe", host));
    EXPECT_EQ(host, (user / "STICK" / "probe").string());
    ASSERT_TRUE(platform::ToHostPath("E:\\probe", host));
    EXPECT_EQ(host, (user / "KNOWN" / "probe").string());
}

}  // namespace
