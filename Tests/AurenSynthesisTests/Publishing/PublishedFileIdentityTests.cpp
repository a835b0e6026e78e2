/*
 * Tests how a file is recognised again later: by inode and birth time together with its volume or
 * device. The cases cover comparison, the JSON form, and reading an identity from a path or an
 * open descriptor. The lookup of a forbidden path runs in a child process, because root would not
 * be refused. The last test covers the mount table, which leads from a device number to the source
 * mounted from it, and the question whether that source has a UUID.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenSynthesis/Publishing/MountedVolumes.hpp"
#include "AurenSynthesis/Publishing/PublishedFileIdentity.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace PublishedFileIdentityTests {

namespace fs = std::filesystem;
using ExclusivePublisher::FileIdentity;
using testsupport::TemporaryFolder;
using testsupport::writeFile;

FileIdentity identity(std::int64_t device, std::uint64_t inode, std::int64_t seconds, std::int64_t nanoseconds,
                      std::optional<std::string> volume) {
    return FileIdentity{device, inode, seconds, nanoseconds, std::move(volume)};
}

struct EqualityCase {
    const char* name;
    FileIdentity a;
    FileIdentity b;
    bool equal;
};

// The volume, when both carry one, stands in for the device: a volume comes
// back under another device number after a reboot or a replug.
TEST(PublishedFileIdentity, EqualityComparesTheVolumeElseTheDevice) {
    // With "V" on both sides, devices 1 and 2 do not matter; with "V" and "W" the files differ
    // although both are on device 1. A volume on one side only decides nothing, so the devices are
    // compared.
    const std::vector<EqualityCase> cases = {
        {"same volume, other device", identity(1, 7, 10, 20, "V"), identity(2, 7, 10, 20, "V"), true},
        {"no volumes, other device", identity(1, 7, 10, 20, {}), identity(2, 7, 10, 20, {}), false},
        {"no volumes, same device", identity(1, 7, 10, 20, {}), identity(1, 7, 10, 20, {}), true},
        {"one volume, other device", identity(1, 7, 10, 20, "V"), identity(2, 7, 10, 20, {}), false},
        {"one volume, same device", identity(1, 7, 10, 20, {}), identity(1, 7, 10, 20, "V"), true},
        {"other volume, same device", identity(1, 7, 10, 20, "V"), identity(1, 7, 10, 20, "W"), false},
        {"other inode", identity(1, 7, 10, 20, "V"), identity(1, 8, 10, 20, "V"), false},
        {"other birth second", identity(1, 7, 10, 20, "V"), identity(1, 7, 11, 20, "V"), false},
        {"other birth nanosecond", identity(1, 7, 10, 20, "V"), identity(1, 7, 10, 21, "V"), false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(testCase.a == testCase.b, testCase.equal) << testCase.name;
        // Both directions are checked because the choice between volume and device depends on what
        // each side carries.
        EXPECT_EQ(testCase.b == testCase.a, testCase.equal) << testCase.name;
    }
}

TEST(PublishedFileIdentity, JSONHasTheFourNumbersAndTheVolumeOnlyWhenKnown) {
    // The inode is the largest 64-bit unsigned value, which a signed integer or a double on the
    // way through JSON would damage. The negative device checks that its sign survives.
    const FileIdentity withVolume = identity(-5, 18446744073709551615u, 1700000000, 999999999, "E1B2-UUID");
    const std::string text = AurenJSON::encode(nlohmann::json(withVolume), false);
    EXPECT_EQ(text,
              "{\"birthNanoseconds\":999999999,\"birthSeconds\":1700000000,\"device\":-5,"
              "\"inode\":18446744073709551615,\"volume\":\"E1B2-UUID\"}");
    const auto back = AurenJSON::decode<FileIdentity>(text);
    // Needs its own check: both sides carry the same volume, so the equality below would hold even
    // with a wrong device.
    EXPECT_EQ(back.device, -5);
    EXPECT_EQ(back.volume, withVolume.volume);
    EXPECT_EQ(back, withVolume);

    const FileIdentity without = identity(3, 4, 5, 6, {});
    EXPECT_EQ(AurenJSON::encode(nlohmann::json(without), false),
              "{\"birthNanoseconds\":6,\"birthSeconds\":5,\"device\":3,\"inode\":4}");
    EXPECT_FALSE(AurenJSON::decode<FileIdentity>("{\"birthNanoseconds\":6,\"birthSeconds\":5,\"device\":3,\"inode\":4}")
                     .volume.has_value());

    for (const char* missing : {"device", "inode", "birthSeconds", "birthNanoseconds"}) {
        // Starts from a complete object in each round, so exactly one key is missing and the
        // message has to name that one.
        nlohmann::json damaged = nlohmann::json(without);
        damaged.erase(missing);
        EXPECT_EQ(testsupport::thrownMessage([&] { AurenJSON::decode<FileIdentity>(damaged.dump()); }),
                  std::string(missing) + ": missing")
            << missing;
    }
}

TEST(PublishedFileIdentity, OnlyARegularFileHasAnIdentity) {
    const TemporaryFolder folder;
    writeFile(folder / "file", "data");
    fs::create_directory(folder / "folder");
    fs::create_symlink(folder / "file", folder / "link");

    EXPECT_FALSE(FileIdentity::lookup(folder / "missing").has_value());
    EXPECT_FALSE(FileIdentity::lookup(folder / "folder").has_value());
    // The link leads to a regular file, so an empty answer shows that the lookup does not follow
    // links.
    EXPECT_FALSE(FileIdentity::lookup(folder / "link").has_value());

    const auto file = FileIdentity::lookup(folder / "file");
    ASSERT_TRUE(file.has_value());
    struct stat status {};
    ASSERT_EQ(::stat((folder / "file").c_str(), &status), 0);
    EXPECT_EQ(file->inode, status.st_ino);
    EXPECT_EQ(static_cast<std::uint64_t>(file->device), static_cast<std::uint64_t>(status.st_dev));

    // The open descriptor of the same file has the same identity.
    const int fd = ::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto open = FileIdentity::of(fd);
    ::close(fd);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(*open, *file);
    // Compared separately, since two identities on the same device are equal even when only one
    // has a volume.
    EXPECT_EQ(open->volume, file->volume);
    EXPECT_FALSE(FileIdentity::of(-1).has_value());
}

// The lookup, made by a user the folder shuts out: root passes every
// permission check, so a root test drops to "nobody" in a child first.
std::string lookupMessageShutOut(const fs::path& path) {
    // The child writes the lookup's message into the pipe and the parent returns it. The child
    // leaves through _exit, so it runs neither the test program's exit handlers nor the
    // destructors that belong to the parent.
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // Groups go first and the user last, because a process that has given up root may no
        // longer change its groups. Another user stays as it is: the closed folder's mode shuts
        // out its owner too.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(2);
        }
        const std::string message = testsupport::thrownMessage([&] { FileIdentity::lookup(path); });
        const ssize_t ignored = ::write(channel[1], message.data(), message.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[512];
    ssize_t count = 0;
    // Reading ends only when no write end is open, which is why the parent closed its own first. A
    // child that could not drop its rights sends nothing, and the empty message fails the caller's
    // comparison.
    while ((count = ::read(channel[0], buffer, sizeof buffer)) > 0) {
        message.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return message;
}

TEST(PublishedFileIdentity, APathThatCannotBeLookedAtFailsTheLookup) {
    const TemporaryFolder folder;
    ::chmod(folder.path().c_str(), 0755);
    fs::create_directory(folder / "closed");
    writeFile(folder / "closed" / "file", "data");
    ::chmod((folder / "closed").c_str(), 0000);

    // The outer folder is open to others, so it is "closed", with mode 0000, that refuses the
    // lookup. Its mode is restored at the end so that the temporary folder can be cleared away.
    const fs::path inside = folder / "closed" / "file";
    EXPECT_EQ(lookupMessageShutOut(inside), "Could not check " + inside.string() + ": Permission denied");
    // `of` takes the failure as no identity.
    if (::geteuid() != 0) {
        EXPECT_FALSE(FileIdentity::of(inside).has_value());
    }
    ::chmod((folder / "closed").c_str(), 0700);
}

struct MountCase {
    const char* name;
    const char* mountinfo;
    std::uint64_t device;
    std::optional<std::string> source;
};

TEST(PublishedFileIdentity, TheMountTableNamesTheSourceOfADevice) {
    // The third field holds the device as major:minor. The number of optional fields varies, so
    // the source can only be found by counting from the lone "-". \040 is an octal escape for a
    // space.
    const char* table =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "26 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "27 26 8:1 /home /home rw,relatime shared:1 master:2 - ext4 /dev/sda1 rw\n"
        "28 26 8:17 / /media/My\\040Disk rw - vfat /dev/disk\\040one rw\n"
        "29 26 8:33 / /broken rw no separator here\n"
        "30 26 0:45 / /tmp rw - tmpfs tmpfs rw\n";
    const std::vector<MountCase> cases = {
        {"no optional fields", "26 1 8:1 / / rw - ext4 /dev/sda1 rw\n", makedev(8, 1), "/dev/sda1"},
        {"optional fields, first of two mounts", table, makedev(8, 1), "/dev/sda1"},
        {"escaped space", table, makedev(8, 17), "/dev/disk one"},
        {"a line without its separator", table, makedev(8, 33), std::nullopt},
        {"a mount without a device", table, makedev(0, 45), "tmpfs"},
        {"no such device", table, makedev(9, 9), std::nullopt},
        {"minor of another device", table, makedev(8, 11), std::nullopt},
        {"empty table", "", makedev(8, 1), std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(MountedVolumes::mountSource(testCase.mountinfo, testCase.device), testCase.source) << testCase.name;
    }
    // Only a block device has a file system UUID.
    for (const char* source : {"tmpfs", "", "/dev/null", "/nonexistent/device"}) {
        // A name that is no path, an empty one, a character device and a missing path: each gives
        // no UUID, and none of them throws.
        EXPECT_FALSE(MountedVolumes::blockDeviceUUID(source).has_value()) << source;
    }
}

}  // namespace PublishedFileIdentityTests
}  // namespace auren
