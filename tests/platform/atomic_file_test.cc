#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scratch_file.h"
#include "unprivileged.h"

namespace kestrino {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ScratchFileTest {
 protected:
  AtomicFileTest() : ScratchFileTest("words.txt") {}

  static Status save(const std::string& path, const std::string& bytes) {
    AtomicFile file(path);
    if (Status s = file.open(); !s.ok()) return s;
    if (Status s = file.write(bytes); !s.ok()) return s;
    return file.commit();
  }
  static void put_at(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string read_at(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // What the path itself is (S_IFREG, S_IFIFO, ...), links not followed.
  static mode_t kind_of(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  }
  static mode_t mode_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // Every name in `folder`, to show that no temporary file stayed behind.
  static std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Editors keep a link a link: the file it leads to gets the new bytes, in
// place of the old ones, with its mode.
TEST_F(AtomicFileTest, SavingThroughALinkReplacesTheFileItLeadsTo) {
  fs::create_directory(folder_ + "/real");
  const std::string target = folder_ + "/real/list.txt";
  const struct {
    const char* name;
    std::string link_text;  // as stored in the link at path_
    std::string leads_to;   // the file that must receive the bytes
    bool target_exists;
  } cases[] = {
      {"relative link", "real/list.txt", target, true},
      {"absolute link", target, target, true},
      {"link to a link", "hop", target, true},
      {"dangling link creates its target", "real/new.txt", folder_ + "/real/new.txt", false},
  };
  for (const auto& c : cases) {
    fs::remove(path_);
    fs::remove(folder_ + "/hop");
    fs::remove(folder_ + "/real/new.txt");
    put_at(target, "old\r\n");
    ::chmod(target.c_str(), 0640);
    fs::create_symlink("real/list.txt", folder_ + "/hop");
    fs::create_symlink(c.link_text, path_);

    ASSERT_TRUE(save(path_, "new\r\n").ok()) << c.name;
    EXPECT_TRUE(fs::is_symlink(path_)) << c.name;
    EXPECT_EQ(fs::read_symlink(path_), c.link_text) << c.name;
    EXPECT_EQ(read_at(c.leads_to), "new\r\n") << c.name;
    if (c.target_exists) {
      EXPECT_EQ(mode_of(c.leads_to), 0640u) << c.name;
    }
    const std::vector<std::string> expected_real =
        c.target_exists ? std::vector<std::string>{"list.txt"} : std::vector<std::string>{"list.txt", "new.txt"};
    EXPECT_EQ(names_in(folder_ + "/real"), expected_real) << c.name;
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"hop", "real", "words.txt"})) << c.name;
  }
}

TEST_F(AtomicFileTest, ALinkLoopIsAnError) {
  fs::create_symlink("words.txt", path_);
  const Status status = save(path_, "x");
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.error_number(), ELOOP);
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"words.txt"});
}

// A new file gets the mode the user's umask gives; an old file keeps its own.
TEST_F(AtomicFileTest, ModesFollowTheUmaskOrTheOldFile) {
  const struct {
    mode_t umask;
    mode_t old_mode;  // 0: no old file
    mode_t expected;
  } cases[] = {
      {022, 0, 0644}, {077, 0, 0600}, {002, 0, 0664}, {027, 0, 0640},
      {077, 0644, 0644}, {022, 0600, 0600}, {022, 0755, 0755},
  };
  const mode_t saved = ::umask(022);
  for (const auto& c : cases) {
    fs::remove(path_);
    if (c.old_mode) {
      put("old");
      ::chmod(path_.c_str(), c.old_mode);
    }
    ::umask(c.umask);
    ASSERT_TRUE(save(path_, "new").ok());
    EXPECT_EQ(mode_of(path_), c.expected) << std::oct << c.umask << " " << c.old_mode;
    EXPECT_EQ(::umask(c.umask), c.umask) << "the umask stays as it was";
  }
  ::umask(saved);
}

// A write that fails halfway (here a file size limit) leaves the old file
// whole and no temporary file beside it.
TEST_F(AtomicFileTest, FailedWriteKeepsTheOldFileWhole) {
  put("old\r\n");
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status status = save(path_, std::string(200000, 'w'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.error_number(), EFBIG);
  EXPECT_EQ(bytes(), "old\r\n");
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"words.txt"});
}

// The temporary name must fit where the target's name fits, up to the
// longest name the file system takes.
TEST_F(AtomicFileTest, TheLongestNameCanBeSavedAndReplaced) {
  const long name_max = ::pathconf(folder_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(name_max, 0);
  for (const size_t length : {size_t{242}, static_cast<size_t>(name_max)}) {
    const std::string name(length, 'w');
    const std::string path = folder_ + "/" + name;
    ASSERT_TRUE(save(path, "first").ok()) << length;
    ASSERT_TRUE(save(path, "second").ok()) << length;
    EXPECT_EQ(read_at(path), "second") << length;
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{name}) << length;
    fs::remove(path);
  }
}

// Once the rename is done, every reader sees the new file: a folder that
// cannot be synced after it leaves a saved file and a warning, not a failure.
TEST_F(AtomicFileTest, FolderSyncFailingAfterTheRenameIsAWarning) {
  put("old");
  set_folder_sync_for_testing([](const std::string&) { return EIO; });
  const Status status = save(path_, "new");
  set_folder_sync_for_testing(nullptr);
  EXPECT_TRUE(status.ok());
  EXPECT_TRUE(status.has_warning());
  EXPECT_EQ(status.error_number(), EIO);
  EXPECT_NE(status.message().find(path_), std::string::npos) << status.message();
  EXPECT_EQ(bytes(), "new");
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"words.txt"});
  EXPECT_FALSE(save(path_, "again").has_warning());
}

// A FIFO and a character device are written in place, never replaced: a
// regular file in place of a device node would break every program that
// writes to it.
TEST_F(AtomicFileTest, AFifoIsWrittenForItsReaderAndStaysAFifo) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0644), 0);
  const std::string bytes(300000, 'f');  // more than a pipe holds: the reader must drain it
  std::string read_back;
  std::thread reader([&] {
    std::ifstream in(path_, std::ios::binary);
    read_back.assign(std::istreambuf_iterator<char>(in), {});
  });
  const Status status = save(path_, bytes);
  reader.join();
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(read_back, bytes);
  EXPECT_EQ(kind_of(path_), S_IFIFO);
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"words.txt"});
}

// Where nothing reads a FIFO and waiting is no option, it is refused at once.
TEST_F(AtomicFileTest, AFifoCanBeRefusedInsteadOfWaitedFor) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0644), 0);
  AtomicFile file(path_, FifoUse::refuse);
  const Status status = file.open();
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("FIFO"), std::string::npos) << status.message();
  EXPECT_EQ(kind_of(path_), S_IFIFO);
}

// Nodes made here, never the system's own: the null device takes the
// bytes, the full device refuses them, and both stay devices.
TEST_F(AtomicFileTest, ACharacterDeviceIsWrittenInPlace) {
  const struct {
    const char* name;
    unsigned minor;
    int error_number;
  } cases[] = {{"null", 3, 0}, {"full", 7, ENOSPC}};
  for (const auto& c : cases) {
    const std::string node = folder_ + "/" + c.name;
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, c.minor)) != 0) {
      GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    }
    if (const int fd = ::open(node.c_str(), O_WRONLY | O_CLOEXEC); fd < 0) {
      GTEST_SKIP() << "cannot open a device node here: " << std::strerror(errno);
    } else {
      ::close(fd);
    }
    const Status status = save(node, std::string(100000, 'd'));
    EXPECT_EQ(status.ok() ? 0 : status.error_number(), c.error_number) << c.name << ": " << status.message();
    EXPECT_EQ(kind_of(node), S_IFCHR) << c.name;
  }
  EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"full", "null"}));
}

// A folder, a block device and a socket are neither replaced nor written.
TEST_F(AtomicFileTest, AFolderABlockDeviceAndASocketAreRefused) {
  fs::create_directory(folder_ + "/folder");
  std::ofstream(folder_ + "/folder/inside") << "kept";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = folder_ + "/socket";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::vector<std::pair<std::string, mode_t>> refused = {{folder_ + "/folder", S_IFDIR}, {socket_path, S_IFSOCK}};
  // A node of a loop device, never opened.
  if (::mknod((folder_ + "/block").c_str(), S_IFBLK | 0600, ::makedev(7, 0)) == 0) {
    refused.emplace_back(folder_ + "/block", S_IFBLK);
  }
  for (const auto& [path, kind] : refused) {
    const Status status = save(path, "x");
    EXPECT_FALSE(status.ok()) << path;
    EXPECT_NE(status.message().find(path), std::string::npos) << status.message();
    EXPECT_EQ(kind_of(path), kind) << path;
  }
  ::close(sock);
  EXPECT_EQ(read_at(folder_ + "/folder/inside"), "kept");
}

// The kernel's link protection, applied by hand: in a sticky folder that
// everyone may write, a link is followed only when it belongs to the user
// who saves or to the folder's owner. The save runs as "nobody", the link
// is planted by root and given to the owner each case names.
TEST_F(AtomicFileTest, ALinkOfAnotherUserInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant links of other users";
  const UnprivilegedUser saver = unprivileged_user();
  const uid_t stranger = saver.uid == 1 ? 2 : 1;  // neither the saver nor the folder's owner
  ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
  const std::string shared = folder_ + "/shared";
  const std::string victim = folder_ + "/victim";
  fs::create_directory(shared);
  fs::create_directory(victim);
  ASSERT_EQ(::chmod(victim.c_str(), 0777), 0);
  const std::string target = victim + "/target.txt";
  const std::string link = shared + "/list.txt";
  const struct {
    const char* name;
    mode_t shared_mode;
    uid_t link_owner;
    bool followed;
  } cases[] = {
      {"stranger's link in a sticky shared folder", 01777, stranger, false},
      {"saver's own link", 01777, saver.uid, true},
      {"folder owner's link", 01777, 0, true},
      {"stranger's link, folder not sticky", 0777, stranger, true},
      {"stranger's link, sticky folder not shared", 01755, stranger, true},
  };
  for (const auto& c : cases) {
    put_at(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    fs::remove(link);
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.shared_mode), 0);
    // 0: saved, 1: refused with EACCES and the path named, 2: other failure.
    const int outcome = run_unprivileged([&] {
      const Status status = save(link, "new");
      if (status.ok()) return 0;
      const bool refused = status.error_number() == EACCES && status.message().find(link) != std::string::npos;
      return refused ? 1 : 2;
    });
    EXPECT_EQ(outcome, c.followed ? 0 : 1) << c.name;
    EXPECT_EQ(read_at(target), c.followed ? "new" : "old") << c.name;
    EXPECT_TRUE(fs::is_symlink(link)) << c.name;
  }
}

TEST_F(AtomicFileTest, UncommittedFileLeavesNothing) {
  {
    AtomicFile file(path_);
    ASSERT_TRUE(file.open().ok());
    ASSERT_TRUE(file.write("never kept").ok());
  }
  EXPECT_TRUE(names_in(folder_).empty());
}

// A child that saves over the old file and stops half-way, its temporary
// file made and partly written, until the parent says go on (or signals it).
class HalfWaySave {
 public:
  HalfWaySave(const std::string& path, int ignored_signal) {
    if (::pipe(ready_) != 0 || ::pipe(go_) != 0) return;
    child_ = ::fork();
    if (child_ != 0) {
      // Only the child writes `ready_` and reads `go_`: should it end early,
      // the parent's read ends too.
      close_end(ready_[1]);
      close_end(go_[0]);
      return;
    }
    close_end(ready_[0]);
    close_end(go_[1]);
    // What the test runner left ignored (a job in the background) is not
    // what this test is about.
    for (const int s : {SIGINT, SIGHUP, SIGTERM}) ::signal(s, s == ignored_signal ? SIG_IGN : SIG_DFL);
    remove_temporary_files_on_signals();
    AtomicFile file(path);
    if (!file.open().ok() || !file.write(std::string(200000, 'n')).ok()) ::_exit(3);
    char byte = 'r';
    if (::write(ready_[1], &byte, 1) != 1 || ::read(go_[0], &byte, 1) != 1) ::_exit(4);
    ::_exit(file.write("end").ok() && file.commit().ok() ? 0 : 5);
  }
  ~HalfWaySave() {
    for (int* fd : {&ready_[0], &ready_[1], &go_[0], &go_[1]}) close_end(*fd);
  }
  HalfWaySave(const HalfWaySave&) = delete;
  HalfWaySave& operator=(const HalfWaySave&) = delete;
  bool started() const { return child_ > 0; }
  /// Waits until the temporary file is made.
  bool wait_ready() const {
    char byte = 0;
    return ::read(ready_[0], &byte, 1) == 1;
  }
  void go_on() const {
    const char byte = 'g';
    EXPECT_EQ(::write(go_[1], &byte, 1), 1);
  }
  void signal(int signal_number) const { ::kill(child_, signal_number); }
  int wait_status() const {
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

 private:
  static void close_end(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  int ready_[2] = {-1, -1};
  int go_[2] = {-1, -1};
  pid_t child_ = -1;
};

TEST_F(AtomicFileTest, ASignalDuringASaveRemovesTheTemporaryFileAndEndsAsTheSignalDoes) {
  for (const int signal_number : {SIGINT, SIGHUP, SIGTERM}) {
    put("old");
    const HalfWaySave save(path_, 0);
    ASSERT_TRUE(save.started());
    ASSERT_TRUE(save.wait_ready());
    ASSERT_EQ(names_in(folder_).size(), 2u);  // the file and the temporary one
    save.signal(signal_number);
    const int status = save.wait_status();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number << " " << status;
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{file_name_}) << signal_number;
    EXPECT_EQ(bytes(), "old") << signal_number;
  }
}

TEST_F(AtomicFileTest, ASignalIgnoredBeforeStaysIgnoredDuringASave) {
  put("old");
  const HalfWaySave save(path_, SIGHUP);
  ASSERT_TRUE(save.started());
  ASSERT_TRUE(save.wait_ready());
  save.signal(SIGHUP);
  save.go_on();
  const int status = save.wait_status();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(bytes(), std::string(200000, 'n') + "end");
}

}  // namespace
}  // namespace kestrino
