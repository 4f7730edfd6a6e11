// libFuzzer target of the message reader: any bytes, read as a reply that
// holds a structure of every wire kind, a Binary and a Variant. The reader
// may refuse them only with the kit's errors; a crash, an out-of-bounds read
// or a leak is a fault.
#include <cstddef>
#include <cstdint>

#include "platform/remoting/tests/EstruturasTeste.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  try {
    tarvex::teste::LeRespostaTeste({dados, tamanho});
  } catch (const tarvex::Exception&) {
  }
  return 0;
}
