// Whole-file writing and reading for tests that build their fixtures on disk.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tarvex::teste {

// Writes the bytes as they are, creating the folders on the way.
inline void Grava(const std::filesystem::path& caminho, const std::string& dados) {
  std::filesystem::create_directories(caminho.parent_path());
  std::ofstream(caminho, std::ios::binary) << dados;
}

// The bytes of the file; empty when it cannot be read.
inline std::string Le(const std::filesystem::path& caminho) {
  std::ifstream arquivo(caminho, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(arquivo), {});
}

}  // namespace tarvex::teste
