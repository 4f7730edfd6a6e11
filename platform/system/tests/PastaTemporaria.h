// A fresh temporary folder for one test, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tarvex {

class PastaTemporaria {
 public:
  PastaTemporaria() {
    std::string modelo = (std::filesystem::temp_directory_path() / "tarvex-XXXXXX").string();
    // mkdtemp writes the chosen name over the XXXXXX in place, so modelo must be a writable
    // string.
    if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp failed");
    path_ = modelo;
  }
  ~PastaTemporaria() {
    std::error_code ec;
    // A test may have taken the owner's rights away, and remove_all could not then empty the
    // folder. With ec, file system errors do not throw from the destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& nome) const { return path_ / nome; }

 private:
  std::filesystem::path path_;
};

}  // namespace tarvex
