#include "updater/FrenteQt.h"

#include "updater/DownloadFRM.h"
#include "updater/acessoFRM.h"

namespace tarvex {

std::optional<EnderecoDigitado> FrenteQt::PerguntaAcesso(const Acesso& acesso) {
  return TfrmAcesso::Executa(acesso);
}

std::unique_ptr<VistaDownload> FrenteQt::CriaVistaDownload() {
  return std::make_unique<TfrmDownload>(caixas_);
}

}  // namespace tarvex
