#pragma once
// Runs part of a test as an ordinary user. Tests run as root in CI, and root
// passes every permission check: a file without read permission, a folder
// that cannot be written. The part runs in a forked child that gives up root
// for the user "nobody" first, so those checks apply as for anyone else.

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace kestrino {

struct UnprivilegedUser {
  uid_t uid;
  gid_t gid;
};

/// The user the child becomes ("nobody", 65534 when the system has no entry).
inline UnprivilegedUser unprivileged_user() {
  if (const passwd* pw = ::getpwnam("nobody")) return {pw->pw_uid, pw->pw_gid};
  return {65534, 65534};
}

/// Runs `part` in a child process, as "nobody" when the test runs as root
/// (as itself otherwise), and returns what it returned (0 to 255), or -1
/// when the child could not drop root or did not end normally. gtest checks
/// inside `part` do not reach the parent: give the outcome in the result.
inline int run_unprivileged(const std::function<int()>& part) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::geteuid() == 0) {
      const UnprivilegedUser user = unprivileged_user();
      if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
          ::setresuid(user.uid, user.uid, user.uid) != 0 || ::geteuid() == 0)
        ::_exit(255);
    }
    ::_exit(part() & 0xFF);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

}  // namespace kestrino
