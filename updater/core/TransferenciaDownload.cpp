/*
 * Runs one download over HTTP or TFTP and turns its byte counts into the texts and bar positions
 * of the panel. A transfer first resets the state of the one before, then hands its client the
 * target, the size limits and this object as observer. The client's events come back through
 * InicioTrabalho and Trabalho, where HoraDeDesenhar drops those that come too soon, and the rest
 * are formatted and shown. The expected and largest sizes outlast the reset, so they are set
 * before the transfer starts.
 */
#include "updater/core/TransferenciaDownload.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/system/core/Texto.h"

namespace tarvex::ui {

namespace {

// Puts the thousands separator into a run of digits.
std::string Agrupa(std::string_view digitos, const std::string& milhar) {
  std::string resultado;
  resultado.reserve(digitos.size() + digitos.size() / 3 * milhar.size());
  for (size_t i = 0; i < digitos.size(); ++i) {
    // A separator goes in wherever the digits left are a multiple of three: "1234567" gets one
    // with six left and one with three left, giving "1.234.567".
    if (i > 0 && (digitos.size() - i) % 3 == 0) resultado += milhar;
    resultado += digitos[i];
  }
  return resultado;
}

}  // namespace

std::string FormataTamanho(double valor, const Separadores& separadores) {
  static constexpr const char* kUnidades[] = {"bytes", "Kb", "Mb", "Gb", "Tb", "Pb", "Eb", "Zb", "Yb"};
  // to_chars would write "inf" or "nan" here, which cannot be grouped as digits.
  if (!std::isfinite(valor)) valor = 0;
  size_t unidade = 0;
  // The comparison is strict, so 1024 stays "1.024 bytes" and 1048576 stops at "1.024,00 Kb". A
  // negative value is not scaled at all.
  while (valor > 1024 && unidade + 1 < std::size(kUnidades)) {
    valor /= 1024;
    ++unidade;
  }
  const int casas = unidade == 0 ? 0 : 2;
  // Locale-free digits (the separators are ours to put in); a double in
  // fixed notation needs at most 309 integer digits.
  char buffer[400];
  const auto [fim, erro] =
      std::to_chars(buffer, buffer + sizeof buffer, valor, std::chars_format::fixed, casas);
  std::string_view texto(buffer, erro == std::errc() ? static_cast<size_t>(fim - buffer) : 0);
  bool negativo = !texto.empty() && texto.front() == '-';
  // The sign must be off before grouping, or "-123" would count as four characters and come out as
  // "-.123".
  if (negativo) texto.remove_prefix(1);
  if (texto.find_first_not_of("0.") == std::string_view::npos) negativo = false;  // no "-0"
  const size_t ponto = texto.find('.');
  std::string resultado = negativo ? "-" : "";
  resultado += Agrupa(texto.substr(0, ponto), separadores.milhar);
  if (ponto != std::string_view::npos) {
    resultado += separadores.decimal;
    resultado += texto.substr(ponto + 1);
  }
  resultado += ' ';
  resultado += kUnidades[unidade];
  return resultado;
}

std::string FormataTamanho(double valor) {
  return FormataTamanho(valor, SeparadoresDoAmbiente());
}

// With "." and "," as separators, 512 received of 2048 at 1024 a second reads "512 bytes de 2,00
// Kb (1.024 bytes/s)".
std::string TextoProgresso(double recebidos, double total, double taxa, const Separadores& separadores) {
  return FormataTamanho(recebidos, separadores) + " de " + FormataTamanho(total, separadores) + " (" +
         FormataTamanho(taxa, separadores) + "/s)";
}

std::string EncurtaCaminho(const std::string& caminho, const std::function<bool(const std::string&)>& cabe) {
  if (cabe(caminho)) return caminho;
  std::vector<std::string> partes;
  size_t inicio = 0;
  for (;;) {
    const size_t barra = caminho.find('/', inicio);
    partes.push_back(caminho.substr(inicio, barra == std::string::npos ? std::string::npos : barra - inicio));
    if (barra == std::string::npos) break;
    inicio = barra + 1;
  }
  // A bare name has no folder to drop and is returned even when it does not fit.
  if (partes.size() < 2) return caminho;
  const std::string& nome = partes.back();
  const std::string& raiz = partes.front();  // empty for an absolute path
  // Middle folders go one by one from the left, so the folders nearest the
  // file, which tell the most, stay longest.
  for (size_t tirados = 1; tirados + 2 <= partes.size(); ++tirados) {
    // "/a/b/c/x.dll" is tried as "/.../b/c/x.dll", "/.../c/x.dll" and "/.../x.dll". The empty root
    // supplies the leading slash.
    std::string candidato = raiz + "/...";
    for (size_t i = 1 + tirados; i + 1 < partes.size(); ++i) candidato += "/" + partes[i];
    candidato += "/" + nome;
    if (cabe(candidato)) return candidato;
  }
  if (cabe(".../" + nome)) return ".../" + nome;
  return nome;
}

// The later members are built from opcoes_, not from the parameter, which has been moved from by
// then; opcoes_ must therefore stay declared before them.
TransferenciaDownload::TransferenciaDownload(PainelDownload& painel, OpcoesTransferencia opcoes)
    : painel_(painel),
      opcoes_(std::move(opcoes)),
      separadores_(opcoes_.separadores ? *opcoes_.separadores : SeparadoresDoAmbiente()),
      http_(opcoes_.tempoOciosoHttp),
      tftp_(opcoes_.tempoEsperaTftp) {}

TransferenciaDownload::Instante TransferenciaDownload::Agora() const {
  return opcoes_.relogio ? opcoes_.relogio() : std::chrono::steady_clock::now();
}

// The mode has to be set before the client starts, because Interrompe and the event handlers
// choose their path by it. The start time is left to each protocol.
void TransferenciaDownload::ComecaTransferencia(bool tftp) {
  cancelado_ = false;
  modoTftp_ = tftp;
  desenhou_ = false;
  desenhouCompleto_ = false;
  recebidosHttp_ = 0;
}

LimitesTransferencia TransferenciaDownload::Limites() const {
  LimitesTransferencia limites;
  limites.tamanhoMaximo = tamanhoMaximo_;
  // An explicit maximum wins over the expected size. With neither, as when the expected size is 0,
  // no ceiling is set and only the free space limits the file.
  if (!limites.tamanhoMaximo && tamanhoEsperado_ > 0) limites.tamanhoMaximo = tamanhoEsperado_;
  // The client decides against the destination's disk which of the two
  // holds (LimitesDoDestino): a usable listed size needs that much room and
  // no more, however little the disk has left beside it; any other gets the
  // reserve.
  limites.tamanhoPrevisto = tamanhoEsperado_;
  limites.reservaLivre = opcoes_.reservaLivre;
  return limites;
}

bool TransferenciaDownload::BaixaHTTP(const std::string& url, const std::string& destino,
                                      const std::string& gravarEm) {
  ComecaTransferencia(false);
  destino_ = destino;
  // The HTTP clock starts before the request, so the rate includes the time to connect; TFTP
  // starts its clock at the work begin.
  inicio_ = Agora();
  const ResultadoTransferencia resultado = http_.Baixa(url, gravarEm, this, Limites());
  // The flag is only raised here, not assigned: an Interrompe that came too late for the client to
  // notice still makes the result false.
  if (resultado.cancelado) cancelado_ = true;
  return !cancelado_;
}

bool TransferenciaDownload::BaixaTFTP(const std::string& host, int porta, const std::string& nomeRemoto,
                                      const std::string& destino, const std::string& gravarEm) {
  ComecaTransferencia(true);
  destino_ = destino;
  painel_.MostraOrigem("Atualização de " + TextoVisivel(host));
  painel_.MostraDestino(TextoVisivel(destino_));
  const ResultadoTransferencia resultado = tftp_.Baixa(host, porta, nomeRemoto, gravarEm, this, Limites());
  if (resultado.cancelado) cancelado_ = true;
  return !cancelado_;
}

void TransferenciaDownload::Interrompe() noexcept {
  cancelado_ = true;
  if (modoTftp_) {
    tftp_.Cancela();
  } else {
    http_.Cancela();
  }
}

bool TransferenciaDownload::HoraDeDesenhar(Instante agora, std::int64_t recebidos, std::int64_t total) {
  const bool completo = total > 0 && recebidos >= total;
  // The completed transfer is drawn once: a TFTP file of whole blocks ends
  // with an empty block, which brings nothing more to show.
  if (completo && desenhouCompleto_) return false;
  // The interval runs from the last drawn event, not the last received: at 50 ms, events at 0, 20,
  // 49 and 50 ms are drawn at 0 and 50. Without a positive total nothing counts as complete, so
  // the final event may go undrawn.
  if (desenhou_ && !completo && agora - ultimoDesenho_ < opcoes_.intervaloPainel) return false;
  desenhou_ = true;
  desenhouCompleto_ = completo;
  ultimoDesenho_ = agora;
  return true;
}

// This is the average since the start, not the momentary speed: 3000 bytes in 1500 ms give 2000 a
// second. Under one millisecond there is nothing to divide by and the caller's substitute is used:
// the byte count itself for TFTP, 0 for HTTP.
double TransferenciaDownload::Taxa(std::int64_t bytes, Instante agora, double seNenhumTempo) const {
  const auto decorrido = std::chrono::duration_cast<std::chrono::milliseconds>(agora - inicio_).count();
  return decorrido > 0 ? static_cast<double>(bytes) * 1000.0 / static_cast<double>(decorrido) : seNenhumTempo;
}

void TransferenciaDownload::InicioTrabalho(const ProgressoTransferencia& /*progresso*/) {
  // Only TFTP has a work begin: its answer announces no size, so the bar
  // runs to the size the server's file list gave.
  if (!modoTftp_) return;
  painel_.MostraMaximo(tamanhoEsperado_);
  inicio_ = Agora();
}

void TransferenciaDownload::Trabalho(const ProgressoTransferencia& progresso) {
  const Instante agora = Agora();
  if (modoTftp_) {
    if (!HoraDeDesenhar(agora, progresso.recebidos, tamanhoEsperado_)) return;
    const double taxa = Taxa(progresso.recebidos, agora, static_cast<double>(progresso.recebidos));
    painel_.MostraProgresso(TextoProgresso(static_cast<double>(progresso.recebidos),
                                           static_cast<double>(tamanhoEsperado_), taxa, separadores_),
                            progresso.recebidos < 0 ? 0 : progresso.recebidos);
    return;
  }
  // Stored before the throttling, so that RecebidosHttp stays exact when the event is not drawn.
  recebidosHttp_ = progresso.recebidos;
  if (!HoraDeDesenhar(agora, progresso.recebidos, progresso.total)) return;
  const double taxa = Taxa(progresso.recebidos, agora, 0);
  const std::string tempo = TextoProgresso(static_cast<double>(progresso.recebidos),
                                           static_cast<double>(progresso.total), taxa, separadores_);
  // The HTTP total arrives with the events, so the maximum is set anew at each drawing, ahead of
  // the position that is measured against it.
  painel_.MostraMaximo(progresso.total);
  painel_.MostraOrigem("Atualização de " + TextoVisivel(progresso.host));
  painel_.MostraDestino(TextoVisivel(destino_));
  painel_.MostraProgresso(tempo, progresso.recebidos > 0 ? progresso.recebidos : 0);
}

}  // namespace tarvex::ui
