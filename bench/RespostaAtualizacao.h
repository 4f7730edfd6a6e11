// The update service's answer with n files, as the encoding and decoding
// benchmarks use it.
#pragma once

#include <memory>
#include <string>

#include "service-client/update/SrvTarvexBib_Lib_Intf.h"

namespace tarvex::bench {

inline std::unique_ptr<TInfoAtualizador> RespostaAtualizacao(int n) {
  auto r = std::make_unique<TInfoAtualizador>();
  r->SetPortaHTTP(8080);
  r->SetModulo(0);
  TInfoArquivos* l = r->GetArquivos();
  l->Resize(n);
  for (int i = 0; i < n; ++i) {
    TInfoArquivo* a = l->GetItem(i);
    a->SetNome("Relatorios/arquivo" + std::to_string(i) + ".dll");
    a->SetExiste(true);
    a->SetData(45000.0 + i / 86400.0);
    a->SetMD5("0123456789abcdef0123456789abcdef");
    a->SetTamanho(100000 + i);
    a->GetVersao()->SetMajor(5);
    a->GetVersao()->SetBuild(i);
  }
  return r;
}

}  // namespace tarvex::bench
