#include "updater/qt/FrenteQt.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Processos.h"
#include "platform/system/core/Texto.h"
#include "updater/qt/DownloadFRM.h"
#include "updater/qt/acessoFRM.h"

namespace tarvex {

std::optional<EnderecoDigitado> FrenteQt::PerguntaAcesso(const Acesso& acesso) {
  return TfrmAcesso::Executa(acesso);
}

std::unique_ptr<VistaDownload> FrenteQt::CriaVistaDownload() {
  return std::make_unique<TfrmDownload>(caixas_);
}

namespace {

// A variable's value read as Qt reads a whole number from the environment
// (qEnvironmentVariableIntValue): C's forms, "0x" and a leading 0 included,
// the whole text; 0 for anything else.
long long InteiroDeAmbiente(const std::string& valor) {
  const char* inicio = valor.c_str();
  char* fim = nullptr;
  errno = 0;
  const long long n = std::strtoll(inicio, &fim, 0);
  if (fim == inicio || errno == ERANGE) return 0;
  while (*fim == ' ' || *fim == '\t') ++fim;
  return *fim == '\0' ? n : 0;
}

// The DRM card a KMS configuration file names ("device"), or "" for none: no
// file, no JSON object, no such key.
std::string CartaoDaConfiguracao(const AmbienteTela& ambiente) {
  std::string caminho = ambiente.variavel("QT_QPA_EGLFS_KMS_CONFIG");
  if (caminho.empty()) caminho = ambiente.variavel("QT_QPA_KMS_CONFIG");
  if (caminho.empty()) return {};
  const std::string texto = ambiente.leArquivo(caminho);
  const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(texto));
  if (!json.isObject()) return {};
  return json.object().value(QStringLiteral("device")).toString().toStdString();
}

}  // namespace

RequisitoTela RequisitoPlataforma(std::string_view entrada, const AmbienteTela& ambiente) {
  using Tipo = RequisitoTela::Tipo;
  const std::size_t doisPontos = entrada.find(':');
  const std::string nome = MaiusculasAscii(entrada.substr(0, doisPontos));
  if (nome == "XCB") return {Tipo::ServidorX, {}};
  if (nome.starts_with("WAYLAND")) return {Tipo::ServidorWayland, {}};
  if (nome == "EGLFS") {
    const std::string integracao = ambiente.variavel("QT_QPA_EGLFS_INTEGRATION");
    if (MaiusculasAscii(integracao) == "EGLFS_X11") return {Tipo::ServidorX, {}};
    if (integracao == "none") {
      const std::string fb = ambiente.variavel("QT_QPA_EGLFS_FB");
      return {Tipo::Framebuffer, fb.empty() ? "/dev/fb0" : fb};
    }
    return {Tipo::CartaoDrm, CartaoDaConfiguracao(ambiente)};
  }
  if (nome == "LINUXFB") {
    if (InteiroDeAmbiente(ambiente.variavel("QT_QPA_FB_DRM")) != 0)
      return {Tipo::CartaoDrm, "/dev/dri/card0"};
    std::string fb;
    std::string_view opcoes =
        doisPontos == std::string_view::npos ? std::string_view() : entrada.substr(doisPontos);
    while (!opcoes.empty()) {  // ":option:option...", the last "fb=" counting
      opcoes.remove_prefix(1);
      const std::string_view opcao = opcoes.substr(0, opcoes.find(':'));
      opcoes.remove_prefix(opcao.size());
      if (opcao.starts_with("fb=")) fb = std::string(opcao.substr(3));
    }
    return {Tipo::Framebuffer, fb.empty() ? "/dev/fb0" : fb};
  }
  return {Tipo::Nada, {}};
}

bool PlataformaQtAbre(std::string_view plataformas, const AmbienteTela& ambiente,
                      const std::function<bool(const RequisitoTela&)>& atendido) {
  using Tipo = RequisitoTela::Tipo;
  while (!plataformas.empty()) {
    const std::size_t fim = std::min(plataformas.find(';'), plataformas.size());
    const std::string_view entrada = plataformas.substr(0, fim);
    plataformas.remove_prefix(std::min(fim + 1, plataformas.size()));
    if (entrada.substr(0, entrada.find(':')).empty()) continue;
    const RequisitoTela requisito = RequisitoPlataforma(entrada, ambiente);
    switch (requisito.tipo) {
      case Tipo::ServidorX:
      case Tipo::ServidorWayland:
        if (atendido(requisito)) return true;
        break;  // Qt tries the next one
      case Tipo::Nada:
        return true;
      case Tipo::CartaoDrm:
      case Tipo::Framebuffer:
        return atendido(requisito);  // Qt takes it, device or not
    }
  }
  return false;
}

void PreparaAmbienteQt() {
  const char* atual = std::getenv("XDG_RUNTIME_DIR");
  if (atual && *atual) return;
  if (const auto pasta = PastaPrivadaTemporaria("runtime")) DefineVariavelAmbiente("XDG_RUNTIME_DIR", *pasta);
}

}  // namespace tarvex
