// A file held by another open file with a read lock, as a second program
// holding it open while denying writes would.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace tarvex::teste {

class TravaLeitura {
 public:
  explicit TravaLeitura(const std::string& caminho) : fd_(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct flock trava {};
    trava.l_type = F_RDLCK;
    trava.l_whence = SEEK_SET;
    ativa_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &trava) == 0;
  }
  ~TravaLeitura() { Solta(); }
  TravaLeitura(const TravaLeitura&) = delete;
  TravaLeitura& operator=(const TravaLeitura&) = delete;

  // True once the file is open and locked.
  bool Ativa() const { return ativa_; }
  // Closes the file, which releases the lock.
  void Solta() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ativa_ = false;
  }

 private:
  int fd_;
  bool ativa_ = false;
};

}  // namespace tarvex::teste
