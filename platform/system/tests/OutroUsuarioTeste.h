// Running part of a test as a user without privileges. Root passes every
// permission check, so a test of what a folder or a file refuses runs its
// work in a child process that has dropped to the user "nobody"; any other
// user runs it in the test's own process.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace tarvex::teste {

inline constexpr uid_t kUidNinguem = 65534;
inline constexpr gid_t kGidNinguem = 65534;

// Whether any user may pass through every folder above the path (a temporary
// folder under a private TMPDIR is out of reach of "nobody").
inline bool AlcancavelPorTodos(const std::filesystem::path& pasta) {
  for (auto p = pasta.parent_path(); !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    if (p == p.root_path()) break;
  }
  return true;
}

// Makes this process "nobody" for good (groups, group and user); false when
// it may not.
inline bool PassaANinguem() {
  return setgroups(0, nullptr) == 0 && setgid(kGidNinguem) == 0 && setuid(kUidNinguem) == 0;
}

// f's result as an unprivileged user; nullopt when this process is root and
// cannot become another user.
template <typename F>
std::optional<bool> ComoUsuarioComum(F&& f) {
  if (geteuid() != 0) return f();
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    if (!PassaANinguem()) _exit(77);
    _exit(f() ? 0 : 1);
  }
  int estado = 0;
  waitpid(pid, &estado, 0);
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) == 77) return std::nullopt;
  return WEXITSTATUS(estado) == 0;
}

}  // namespace tarvex::teste
