// Feeds arbitrary bytes to the file-version reader: a hostile PE or ELF file
// must give a version or none, never a crash, a hang or a large allocation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/system/core/VersaoArquivo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  (void)tarvex::LeVersaoConteudo(std::string_view(reinterpret_cast<const char*>(dados), tamanho));
  return 0;
}
