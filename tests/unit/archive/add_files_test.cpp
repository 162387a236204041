// AddFiles, which looks files up on a second thread while they are still
// being named, builds the same list, with the same messages, as AddFile one
// by one; a failure of the naming comes through without leaving a thread;
// only regular files are taken.
#include "archive_fixture.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The records of a volume: everything after its header.
std::string RecordBytes(const std::string& volume)
{
    return volume.substr(sizeof(VOLUME_HEADER));
}

}  // namespace

class AddFilesTest : public ArchiveTest {
protected:
    // Paths of every kind AddFile tells apart, many batches of them: files,
    // missing files, folders, names code page 932 cannot hold, paths too
    // long to store, a file of 2 GiB (sparse), and files named again.
    std::vector<std::string> MixedPaths()
    {
        const std::string longFolder = "C:\\d\\" + std::string(200, 'l') + "\\";
        Make(longFolder + std::string(80, 'f'), "long");
        Make("C:\\d\\huge.bin", "");
        std::filesystem::resize_file(Host("C:\\d\\huge.bin"), 2147483648ull);
        std::vector<std::string> paths;
        for (int i = 0; i < 1400; ++i) {
            const std::string n = std::to_string(i);
            switch (i % 7) {
            case 0:
                Make("C:\\d\\f" + n + ".txt", n);
                paths.push_back("C:\\d\\f" + n + ".txt");
                break;
            case 1:
                paths.push_back("C:\\d\\missing" + n);
                break;
            case 2:
                std::filesystem::create_directories(Host("C:\\d\\dir" + n));
                paths.push_back("C:\\d\\dir" + n);
                break;
            case 3:
                Make("C:\\d\\\xF0\x9F\x8E\xB5" + n, n);
                paths.push_back("C:\\d\\\xF0\x9F\x8E\xB5" + n);
                break;
            case 4:
                paths.push_back(longFolder + std::string(80, 'f'));
                break;
            case 5:
                paths.push_back("C:\\d\\huge.bin");
                break;
            default:
                paths.push_back("C:\\d\\f" + std::to_string(i - 6) + ".txt");
            }
        }
        return paths;
    }
};

TEST_F(AddFilesTest, BuildsTheListAddFileBuilds)
{
    const std::vector<std::string> paths = MixedPaths();

    CBackupArchive oneByOne;
    std::vector<std::string> messagesOneByOne;
    for (const std::string& path : paths) {
        std::string message;
        oneByOne.AddFile(path, &message);
        if (!message.empty())
            messagesOneByOne.push_back(message);
    }
    CBackupArchive named;
    std::vector<std::string> messagesNamed;
    named.AddFiles(
        [&](const std::function<void(const std::string&)>& add) {
            for (const std::string& path : paths)
                add(path);
        },
        messagesNamed);
    CBackupArchive listed;
    std::vector<std::string> messagesListed;
    listed.AddFiles(paths, messagesListed);

    EXPECT_EQ(oneByOne.GetEntryCount(), 400u);
    EXPECT_EQ(messagesOneByOne.size(), 600u);
    for (CBackupArchive* archive : {&named, &listed}) {
        EXPECT_EQ(archive->GetEntryCount(), oneByOne.GetEntryCount());
        EXPECT_EQ(archive->GetTotalSize(), oneByOne.GetTotalSize());
    }
    EXPECT_EQ(messagesNamed, messagesOneByOne);
    EXPECT_EQ(messagesListed, messagesOneByOne);

    ASSERT_EQ(oneByOne.WriteVolume("C:\\one.KVA", "C:\\", nullptr), kLastVolume);
    ASSERT_EQ(named.WriteVolume("C:\\named.KVA", "C:\\", nullptr), kLastVolume);
    ASSERT_EQ(listed.WriteVolume("C:\\listed.KVA", "C:\\", nullptr), kLastVolume);
    const std::string expected = RecordBytes(Read("C:\\one.KVA"));
    EXPECT_TRUE(RecordBytes(Read("C:\\named.KVA")) == expected);
    EXPECT_TRUE(RecordBytes(Read("C:\\listed.KVA")) == expected);
}

TEST_F(AddFilesTest, ANamingThatFailsComesThrough)
{
    for (int i = 0; i < 1000; ++i)
        Make("C:\\d\\f" + std::to_string(i), "x");
    CBackupArchive archive;
    std::vector<std::string> leftOut;
    EXPECT_THROW(archive.AddFiles(
                     [&](const std::function<void(const std::string&)>& add) {
                         for (int i = 0; i < 1000; ++i)
                             add("C:\\d\\f" + std::to_string(i));
                         throw std::runtime_error("the database went away");
                     },
                     leftOut),
                 std::runtime_error);
    EXPECT_LE(archive.GetEntryCount(), 1000u);
    EXPECT_TRUE(leftOut.empty());
}

// Only regular files are backed up: a FIFO, a socket or a device node in a
// file's place (a link to one included) is left out as a missing file is,
// and never opened.
TEST_F(AddFilesTest, OnlyRegularFilesAreTaken)
{
    Make("C:\\d\\song.wav", "tune");
    const std::filesystem::path folder = Host("C:\\d");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder / "song.wav", folder / "link-to-song");
    std::filesystem::create_symlink(folder / "fifo", folder / "link-to-fifo");
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (folder / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::vector<std::string> paths{"C:\\d\\song.wav", "C:\\d\\link-to-song", "C:\\d\\fifo", "C:\\d\\link-to-fifo",
                                   "C:\\d\\socket"};
    // A loop device's node: its size reads 0, whatever the device holds.
    if (::mknod((folder / "disk").c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0)
        paths.push_back("C:\\d\\disk");
    else
        std::cout << "skipped, no device node may be made here: the device row" << std::endl;

    CBackupArchive archive;
    std::vector<std::string> leftOut;
    archive.AddFiles(paths, leftOut);
    ::close(socketFd);
    CBackupArchive regularOnly;
    regularOnly.AddFiles({"C:\\d\\song.wav", "C:\\d\\link-to-song"}, leftOut);
    EXPECT_EQ(archive.GetEntryCount(), 2u);
    EXPECT_EQ(archive.GetTotalSize(), regularOnly.GetTotalSize());
    EXPECT_TRUE(leftOut.empty());
}
