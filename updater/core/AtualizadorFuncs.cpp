#include "updater/core/AtualizadorFuncs.h"

#include <cctype>
#include <memory>
#include <thread>

#include "common/config/MD5.h"
#include "common/util/QZ_Aplicat.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Erros.h"
#include "platform/system/core/NomesTemporarios.h"
#include "platform/system/core/Texto.h"
#include "platform/system/core/VersaoArquivo.h"

namespace tarvex {

namespace {

// The last-write time as the suite's files carry their dates: local time, cut
// to the two seconds of a DOS date-time. A date that cannot be read counts as
// the earliest one (0), so any date the server gives is later and the file is
// fetched again.
DateTime DataDos(const std::optional<EstadoArquivo>& estado) {
  if (!estado || estado->pasta) return 0;
  try {
    return DeDataHoraDos(ParaDataHoraDos(DeTempoSistema(estado->modificacao))).value_or(0);
  } catch (const Exception&) {
    return 0;
  }
}

}  // namespace

void VersaoArquivo(const std::string& nomeArquivo, TVersaoLocal& versao) {
  versao = ArquivoLocalDisco(nomeArquivo).Versao();
}

std::int64_t TamanhoArquivo(const std::string& nomeArquivo) {
  return ArquivoLocalDisco(nomeArquivo).Tamanho();
}

std::string MD5Arquivo(const std::string& nomeArquivo) {
  return ArquivoLocalDisco(nomeArquivo).MD5();
}

DateTime DataLocalArquivo(const std::string& nomeArquivo) {
  return DataDos(LeEstadoArquivo(nomeArquivo));
}

const ArquivoAberto& ArquivoLocalDisco::Arquivo() const {
  if (!arquivo_) arquivo_.emplace(caminho_);
  return *arquivo_;
}

bool ArquivoLocalDisco::Existe() const {
  const ArquivoAberto& arquivo = Arquivo();
  if (arquivo.Aberto()) return !arquivo.Estado().pasta;
  if (arquivo.Ausente()) return false;
  // There but not readable (no permission): it exists all the same, and the
  // size test will fail on it.
  return ArquivoExiste(caminho_);
}

TVersaoLocal ArquivoLocalDisco::Versao() const {
  TVersaoLocal versao;
  if (const auto numeros = LeVersaoArquivo(Arquivo())) {
    versao.Major = numeros->principal;
    versao.Minor = numeros->secundaria;
    versao.Release = numeros->revisao;
    versao.Build = numeros->compilacao;
  }
  return versao;
}

DateTime ArquivoLocalDisco::Data() const {
  const ArquivoAberto& arquivo = Arquivo();
  return DataDos(arquivo.Aberto() ? std::optional(arquivo.Estado()) : LeEstadoArquivo(caminho_));
}

std::int64_t ArquivoLocalDisco::Tamanho() const {
  const ArquivoAberto& arquivo = Arquivo();
  if (!arquivo.Aberto() || arquivo.Estado().pasta) {
    const std::error_code erro =
        arquivo.Aberto() ? std::make_error_code(std::errc::is_a_directory) : arquivo.Erro();
    throw EInOutError("Não foi possível abrir o arquivo \"" + caminho_ + "\": " + erro.message());
  }
  return static_cast<std::int64_t>(arquivo.Estado().tamanho);
}

std::string ArquivoLocalDisco::MD5() const {
  return MD5ToHex(MD5DigestOfFile(Arquivo()));
}

bool VersaoMaisNova(const TVersaoArquivo& servidor, const TVersaoLocal& local) {
  if (servidor.Major() > local.Major) return true;
  if (servidor.Minor() > local.Minor) return true;
  return servidor.Major() == local.Major && servidor.Minor() == local.Minor && servidor.Build() > local.Build;
}

bool PrecisaAtualizar(const ArquivoLocal& local, const TInfoArquivo& servidor) {
  if (!local.Existe()) return true;
  if (VersaoMaisNova(*servidor.Versao(), local.Versao())) return true;
  if (local.Data() < servidor.Data()) return true;
  if (local.Tamanho() != servidor.Tamanho()) return true;
  return local.MD5() != servidor.MD5();
}

bool PrecisaAtualizar(const std::string& caminhoLocal, const TInfoArquivo& servidor) {
  return PrecisaAtualizar(ArquivoLocalDisco(caminhoLocal), servidor);
}

namespace {

// Whether caminho, once links are followed as far as it exists, lies inside
// the folder `base` (itself resolved already).
bool DentroDe(std::string_view base, const std::string& caminho) {
  const std::optional<std::string> alvo = CaminhoResolvido(caminho);
  if (!alvo) return false;
  while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
  if (base == "/") return true;
  return alvo->starts_with(base) && (alvo->size() == base.size() || (*alvo)[base.size()] == '/');
}

// Removes the transfer's temporary file on every way out but success.
class ArquivoTemporario {
 public:
  ArquivoTemporario(std::string caminho, const SistemaAtualizador& sistema)
      : caminho_(std::move(caminho)), sistema_(sistema) {}
  ~ArquivoTemporario() {
    if (!caminho_.empty()) sistema_.remove(caminho_);
  }
  ArquivoTemporario(const ArquivoTemporario&) = delete;
  ArquivoTemporario& operator=(const ArquivoTemporario&) = delete;
  const std::string& Caminho() const { return caminho_; }
  // Puts the verified file in the destination's place. A file replaced keeps
  // its permissions (an executable stays executable), as it would if the
  // transfer had rewritten it where it stood.
  void Substitui(const std::string& destino) {
    if (const std::optional<unsigned> anterior = sistema_.permissoes(destino)) {
      static_cast<void>(sistema_.definePermissoes(caminho_, *anterior));
    }
    if (const std::error_code erro = sistema_.renomeia(caminho_, destino)) {
      throw EInOutError("Não foi possível gravar o arquivo \"" + destino + "\": " + erro.message());
    }
    caminho_.clear();
  }

 private:
  std::string caminho_;
  const SistemaAtualizador& sistema_;
};

// The view may stop the transfer for as long as it runs.
class Acompanhamento {
 public:
  Acompanhamento(VistaDownload& vista, ui::TransferenciaDownload& transferencia) : vista_(vista) {
    vista_.Acompanha(&transferencia);
  }
  ~Acompanhamento() { vista_.Acompanha(nullptr); }
  Acompanhamento(const Acompanhamento&) = delete;
  Acompanhamento& operator=(const Acompanhamento&) = delete;

 private:
  VistaDownload& vista_;
};

}  // namespace

std::string NomeTemporarioTransferencia(const std::string& destino) {
  const std::string pasta = PastaDe(destino);
  const std::string nome = NomeDe(destino);
  for (int tentativa = 0; tentativa < kTentativasNomeTemporario; ++tentativa) {
    std::string caminho = pasta + NomeTemporario(kTemporarioTransferencia, nome, CaudaTemporaria());
    // A name the system cannot tell about is tried: its creation says why.
    const std::optional<EntradaCaminho> entrada = EntradaEm(caminho);
    if (!entrada || *entrada == EntradaCaminho::Nada) return caminho;
  }
  throw EInOutError("Não foi possível escolher um nome temporário livre para \"" + destino + "\"");
}

PastaClienteResolvida::PastaClienteResolvida(const std::string& pasta) : pasta_(pasta) {
  if (pasta_.empty() || pasta_.back() != '/') pasta_ += '/';
  resolvida_ = CaminhoResolvido(pasta_);
}

std::optional<std::string> PastaClienteResolvida::CaminhoLocal(const std::string& nome) const {
  // A zero byte would end the name early at every system call, which would
  // then act on another file than the one listed; the other control bytes
  // name no file of the suite and would break log lines and the terminal.
  if (TemByteDeControle(nome)) return std::nullopt;
  std::string relativo = nome;
  for (char& c : relativo) {
    if (c == '\\') c = '/';
  }
  if (relativo.empty() || relativo.front() == '/' || relativo.back() == '/') return std::nullopt;
  // "C:..." names a drive on the server's side: absolute there, so refused
  // here as well.
  if (relativo.size() >= 2 && std::isalpha(static_cast<unsigned char>(relativo[0])) && relativo[1] == ':') {
    return std::nullopt;
  }
  size_t inicio = 0;
  for (;;) {
    const size_t barra = relativo.find('/', inicio);
    const std::string_view parte = std::string_view(relativo).substr(
        inicio, barra == std::string::npos ? std::string::npos : barra - inicio);
    if (parte == "..") return std::nullopt;
    if (barra == std::string::npos) break;
    inicio = barra + 1;
  }
  if (!resolvida_) return std::nullopt;
  std::string caminho = pasta_ + relativo;
  // Without ".." only a link can carry the file elsewhere: each folder of the
  // name is looked at, and one that is a link must lead inside the client
  // folder. Plain folders need nothing more, and a folder that is not there
  // yet leads nowhere.
  for (size_t barra = relativo.find('/'); barra != std::string::npos; barra = relativo.find('/', barra + 1)) {
    const std::string pasta = caminho.substr(0, pasta_.size() + barra);
    const std::optional<EntradaCaminho> entrada = EntradaEm(pasta);
    if (entrada == EntradaCaminho::Nada) break;
    if (!entrada) return std::nullopt;
    if (entrada == EntradaCaminho::Vinculo && !DentroDe(*resolvida_, pasta)) return std::nullopt;
  }
  return caminho;
}

std::optional<std::string> CaminhoLocal(const std::string& pastaCliente, const std::string& nome) {
  return PastaClienteResolvida(pastaCliente).CaminhoLocal(nome);
}

std::string TextoServidor(std::string_view texto, Leiaute leiaute) {
  // Each byte shows as one at least, so the start of a long text is enough.
  std::string visivel = TextoVisivel(texto.substr(0, kLimiteTextoServidor + 1), leiaute);
  if (visivel.size() <= kLimiteTextoServidor) return visivel;
  visivel.resize(CorteUtf8(visivel, kLimiteTextoServidor));
  return visivel + "…";
}

std::int64_t TamanhoPermitido(std::int64_t tamanho, std::string_view md5) {
  if (tamanho > 0) return tamanho;
  if (tamanho == 0 && md5 == kMD5Vazio) return 0;
  return kTamanhoSemLista;
}

SobrasTransferencias::SobrasTransferencias(std::function<std::chrono::system_clock::time_point()> relogio)
    : relogio_(std::move(relogio)) {}

void SobrasTransferencias::Remove(const std::string& destino, const SistemaAtualizador& sistema) {
  const std::string pasta = PastaDe(destino);
  auto lista = pastas_.find(pasta);
  if (lista == pastas_.end()) {
    lista = pastas_.emplace(pasta, std::map<std::string, std::vector<Sobra>>{}).first;
    for (const std::string& nome : sistema.lista(pasta.empty() ? "." : pasta)) {
      if (auto lido = LeNomeTemporario(kTemporarioTransferencia, nome)) {
        std::string arquivo = lido->nome;
        lista->second[arquivo].push_back(Sobra{pasta + nome, std::move(*lido)});
      }
    }
  }
  LocalSobras local = LocalSobrasAtual();
  if (relogio_) local.agora = relogio_();
  for (const Sobra& sobra : SobrasDe(lista->second, NomeDe(destino))) {
    // A file that is gone meanwhile, or cannot be looked at, is left alone.
    const auto alteracao = UltimaAlteracao(sobra.caminho);
    if (alteracao && SobraAbandonada(sobra.lido, *alteracao, local))
      sistema.remove(sobra.caminho);  // a folder of that name stays
  }
}

std::vector<SobrasTransferencias::Sobra> SobrasTransferencias::SobrasDe(
    std::map<std::string, std::vector<Sobra>>& pasta, const std::string& arquivo) {
  std::vector<Sobra> encontradas;
  // A long name's left-overs carry it cut: they are among those listed under
  // a beginning of it, and each is the file's exactly when the file's name,
  // cut for that left-over's tail, gives that left-over's name.
  for (auto i = pasta.begin(); i != pasta.end();) {
    if (!arquivo.starts_with(i->first)) {
      ++i;
      continue;
    }
    std::erase_if(i->second, [&](Sobra& sobra) {
      if (!TemporarioDe(kTemporarioTransferencia, arquivo, NomeDe(sobra.caminho), sobra.lido)) return false;
      encontradas.push_back(std::move(sobra));
      return true;
    });
    i = i->second.empty() ? pasta.erase(i) : std::next(i);
  }
  return encontradas;
}

bool buscaArquivos(const TInfoArquivo& arquivo, int protocolo, int porta, bool mostra,
                   const std::string& pastaCliente, const std::string& host, const AmbienteBusca& ambiente) {
  return buscaArquivos(arquivo, protocolo, porta, mostra, CaminhoLocal(pastaCliente, arquivo.Nome()), host,
                       ambiente);
}

bool buscaArquivos(const TInfoArquivo& arquivo, int protocolo, int porta, bool mostra,
                   const std::optional<std::string>& destino, const std::string& host,
                   const AmbienteBusca& ambiente) {
  using namespace std::chrono_literals;
  bool resultado = false;
  const std::unique_ptr<VistaDownload> vista =
      ambiente.criaVista ? ambiente.criaVista() : std::make_unique<VistaMuda>();
  const auto pausa = [&](std::chrono::milliseconds tempo) {
    if (ambiente.pausa) {
      ambiente.pausa(tempo);
    } else {
      std::this_thread::sleep_for(tempo);
    }
  };
  try {
    vista->DefineTitulo("Atualizando o Tarvex");
    ui::OpcoesTransferencia opcoes = ambiente.transferencia;
    opcoes.intervaloPainel = vista->IntervaloDesenho();
    ui::TransferenciaDownload transferencia(*vista, std::move(opcoes));
    transferencia.DefineTamanhoEsperado(arquivo.Tamanho());
    transferencia.DefineTamanhoMaximo(TamanhoPermitido(arquivo.Tamanho(), arquivo.MD5()));
    if (mostra) vista->Mostra();

    // Made visible here already: an error's text ends at a zero byte.
    if (!destino) throw EInOutError("Nome de arquivo recusado: \"" + TextoVisivel(arquivo.Nome()) + "\"");
    if (ambiente.sobras) ambiente.sobras->Remove(*destino, ambiente.sistema);
    ArquivoTemporario temporario(NomeTemporarioTransferencia(*destino), ambiente.sistema);
    bool transferiu;
    {
      const Acompanhamento acompanhamento(*vista, transferencia);
      if (protocolo == 0) {
        const std::string url = "http://" + host + ":" + std::to_string(porta) + "/" + arquivo.Nome();
        transferiu = transferencia.BaixaHTTP(url, *destino, temporario.Caminho());
      } else {
        transferiu = transferencia.BaixaTFTP(host, porta, arquivo.Nome(), *destino, temporario.Caminho());
      }
    }
    if (transferiu) {
      pausa(1000ms);
      // A date that cannot be set fails nothing: the digest decides.
      static_cast<void>(AlteraDataArquivo(temporario.Caminho(), arquivo.Data()));
      pausa(1000ms);
      resultado = MD5Arquivo(temporario.Caminho()) == arquivo.MD5();
      if (resultado) temporario.Substitui(*destino);
    }
  } catch (const std::exception& erro) {
    // The text may carry the server's words (a name, a TFTP error text).
    const std::string mensagem = "Erro: " + TextoServidor(erro.what());
    if (ambiente.log) {
      GravaLogErro(*ambiente.log, "Atualizador: buscaArquivos", mensagem);
    } else {
      GravaLogErro("Atualizador: buscaArquivos", mensagem);
    }
    resultado = false;
  }
  return resultado;
}

}  // namespace tarvex
