// A small memory file system (tmpfs) of a test's own, mounted on one of its
// folders, for what the kit does on a nearly full disk: nothing else writes
// there, so the test knows its free space to the byte. Mounting needs the
// right to (root); a test asks Montado() and skips cleanly without it.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace tarvex::teste {

class DiscoMemoria {
 public:
  // Mounts a file system of `bytes` (rounded up to whole pages; 0: of no set
  // size, bounded by memory only) on `pasta`, which must exist; what the
  // folder held stays hidden until the end.
  DiscoMemoria(std::filesystem::path pasta, std::uint64_t bytes) : pasta_(std::move(pasta)) {
    const std::string opcoes = "size=" + std::to_string(bytes);
    montado_ = ::mount("tarvex", pasta_.c_str(), "tmpfs", 0, opcoes.c_str()) == 0;
  }
  ~DiscoMemoria() {
    if (montado_) ::umount2(pasta_.c_str(), MNT_DETACH);
  }
  DiscoMemoria(const DiscoMemoria&) = delete;
  DiscoMemoria& operator=(const DiscoMemoria&) = delete;

  bool Montado() const { return montado_; }

  // The bytes files may still take on it; -1 when the system cannot tell.
  std::int64_t Livre() const { return Bytes(&statvfs::f_bavail); }

  // Its whole size; 0 when it reports none (one mounted with 0 bytes has
  // no set size and says 0, as some network and FUSE mounts do); -1 when the
  // system cannot tell.
  std::int64_t Total() const { return Bytes(&statvfs::f_blocks); }

  // Takes all the room left, with a file of the name given, as another
  // program that fills the disk would.
  void Enche(const std::string& nome) const {
    const int fd = ::open((pasta_ / nome).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string bloco(64 * 1024, 'x');
    while (::write(fd, bloco.data(), bloco.size()) > 0) {
    }
    ::close(fd);
  }

 private:
  // A count of the file system's blocks, in bytes; -1 when the system
  // cannot tell.
  std::int64_t Bytes(fsblkcnt_t statvfs::*blocos) const {
    struct statvfs disco {};
    if (::statvfs(pasta_.c_str(), &disco) != 0) return -1;
    return static_cast<std::int64_t>(disco.*blocos) * static_cast<std::int64_t>(disco.f_frsize);
  }

  std::filesystem::path pasta_;
  bool montado_ = false;
};

}  // namespace tarvex::teste
