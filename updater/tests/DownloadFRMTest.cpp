// The Qt download window, offscreen: what it shows during a transfer, and the
// cancel question answered both ways through an injected dialog box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include "common/MD5.h"
#include "platform/net/ServidorArquivos.h"
#include "updater/AtualizadorFuncs.h"
#include "updater/DownloadFRM.h"
#include "updater/FrenteQt.h"
#include "updater/tests/AplicacaoQt.h"
#include "updater/tests/Apoio.h"

namespace tarvex {
namespace {

using namespace teste;

QApplication& Aplicacao() {
  return AplicacaoQt();
}

// Answers every box with a fixed answer and keeps the boxes shown.
class DialogosRespondidos : public Dialogos {
 public:
  RespostaCaixa Mostra(const CaixaMensagem& caixa) override {
    caixas.push_back(caixa);
    if (enquantoPergunta) enquantoPergunta();
    return resposta;
  }
  RespostaCaixa resposta = RespostaCaixa::Nao;
  std::vector<CaixaMensagem> caixas;
  std::function<void()> enquantoPergunta;  // what the user does while the box is open
};

// Every rate is half the bytes: the clock stands still but for two seconds
// after its first reading.
ui::OpcoesTransferencia OpcoesFixas() {
  ui::OpcoesTransferencia opcoes;
  opcoes.separadores = ui::Separadores{".", ","};
  auto leituras = std::make_shared<int>(0);
  opcoes.relogio = [leituras] {
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    return (*leituras)++ == 0 ? t0 : t0 + std::chrono::seconds(2);
  };
  return opcoes;
}

// The window following a transfer, as buscaArquivos pairs them.
class JanelaAcompanhando {
 public:
  JanelaAcompanhando(Dialogos& dialogos, ui::OpcoesTransferencia opcoes = {})
      : janela(dialogos), transferencia(janela, std::move(opcoes)) {
    janela.Acompanha(&transferencia);
  }
  ~JanelaAcompanhando() { janela.Acompanha(nullptr); }
  bool BaixaHTTP(const std::string& url, const std::string& destino) {
    return transferencia.BaixaHTTP(url, destino, destino);
  }
  bool BaixaTFTP(int porta, const std::string& destino) {
    return transferencia.BaixaTFTP("127.0.0.1", porta, "arquivo.dll", destino, destino);
  }

  TfrmDownload janela;
  ui::TransferenciaDownload transferencia;
};

class DownloadFRMTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Aplicacao();
    raiz_ = pasta_.path() / "publica";
    Grava(raiz_ / "arquivo.dll", Conteudo(200000));
    destino_ = (pasta_.path() / "cliente" / "uma pasta longa" / "outra pasta longa" / "arquivo.dll").string();
    http_ = std::make_unique<ServidorHttpArquivos>(raiz_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(http_->Porta()) + "/arquivo.dll"; }
  // Clicks "Cancelar" as soon as the window next processes its messages,
  // which is inside the transfer's first progress event.
  static void ClicaCancelarDuranteATransferencia(TfrmDownload& janela) {
    QMetaObject::invokeMethod(janela.btnCancelar, &QPushButton::click, Qt::QueuedConnection);
  }

  PastaTemporaria pasta_;
  fs::path raiz_;
  std::string destino_;
  std::unique_ptr<ServidorHttpArquivos> http_;
  DialogosRespondidos dialogos_;
};

TEST_F(DownloadFRMTest, IsCreatedHiddenWithItsTextsMenuAndTimers) {
  TfrmDownload janela(dialogos_);
  EXPECT_FALSE(janela.isVisible());
  EXPECT_EQ(janela.size(), QSize(331, 243));
  EXPECT_TRUE(janela.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(janela.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(janela.Label1->text(), "Salvando:");
  EXPECT_EQ(janela.Label2->text(), "Tamanho do arquivo:");
  EXPECT_EQ(janela.Label3->text(), "Fazer o download em:");
  EXPECT_EQ(janela.btnCancelar->text(), "&Cancelar");
  EXPECT_EQ(janela.btnMinimizar->text(), "&Minimizar");
  EXPECT_TRUE(janela.lblCopiaDe->text().isEmpty());
  EXPECT_TRUE(janela.lblTempo->text().isEmpty());
  EXPECT_TRUE(janela.lblOrigem->text().isEmpty());
  EXPECT_EQ(janela.lblOrigem->width(), 209);
  EXPECT_EQ(janela.lblTempo->size(), QSize(209, 25));
  EXPECT_EQ(janela.pgbProgresso->value(), 0);
  EXPECT_TRUE(janela.Animate1->Ativa());
  const QList<QAction*> itens = janela.mnuPopup->actions();
  ASSERT_EQ(itens.size(), 3);
  EXPECT_EQ(itens[0]->text(), "Cancelar");
  EXPECT_TRUE(itens[1]->isSeparator());
  EXPECT_EQ(itens[2]->text(), "Maximizar");
  EXPECT_EQ(janela.RxTrayIcon1->toolTip(), "Download automático");
  EXPECT_EQ(janela.RxTrayIcon1->contextMenu(), janela.mnuPopup);
  // Without a tray (offscreen) the window simply has no icon shown.
  EXPECT_EQ(janela.IconeBandejaVisivel(), QSystemTrayIcon::isSystemTrayAvailable());
  EXPECT_EQ(janela.timVerificaConexao->interval(), 480000);
  EXPECT_FALSE(janela.timVerificaConexao->isActive());
  janela.DefineTitulo("Atualizando o Tarvex");
  EXPECT_EQ(janela.windowTitle(), "Atualizando o Tarvex");
}

TEST_F(DownloadFRMTest, ProgressUpdatesTheBarAndTheLabels) {
  JanelaAcompanhando j(dialogos_, OpcoesFixas());
  j.janela.Mostra();
  ASSERT_TRUE(j.BaixaHTTP(Url(), destino_));
  EXPECT_EQ(Le(destino_), Conteudo(200000));
  EXPECT_EQ(j.janela.pgbProgresso->maximum(), 200000);
  EXPECT_EQ(j.janela.pgbProgresso->value(), 200000);
  EXPECT_EQ(j.janela.lblTempo->text(), "195,31 Kb de 195,31 Kb (97,66 Kb/s)");
  EXPECT_EQ(j.janela.lblCopiaDe->text(), "Atualização de 127.0.0.1");
  // The destination, its middle folders put aside until it fits the label.
  const QString origem = j.janela.lblOrigem->text();
  EXPECT_TRUE(origem.contains("...")) << origem.toStdString();
  EXPECT_TRUE(origem.endsWith("/arquivo.dll")) << origem.toStdString();
  EXPECT_LE(QFontMetrics(j.janela.lblOrigem->font()).horizontalAdvance(origem), 209);
  EXPECT_TRUE(dialogos_.caixas.empty());
}

TEST_F(DownloadFRMTest, TftpProgressRunsTheBarToTheExpectedSize) {
  ServidorTftpArquivos tftp(raiz_);
  JanelaAcompanhando j(dialogos_, OpcoesFixas());
  j.transferencia.DefineTamanhoEsperado(200000);
  fs::create_directories(fs::path(destino_).parent_path());
  ASSERT_TRUE(j.BaixaTFTP(tftp.Porta(), destino_));
  EXPECT_EQ(j.janela.pgbProgresso->maximum(), 200000);
  EXPECT_EQ(j.janela.pgbProgresso->value(), 200000);
  EXPECT_EQ(j.janela.lblTempo->text(), "195,31 Kb de 195,31 Kb (97,66 Kb/s)");
  EXPECT_EQ(j.janela.lblCopiaDe->text(), "Atualização de 127.0.0.1");

  // A size past what a bar counts is shown in coarser steps, never wrapped.
  j.transferencia.DefineTamanhoEsperado(std::int64_t{5} << 30);
  ASSERT_TRUE(j.BaixaTFTP(tftp.Porta(), destino_));
  EXPECT_EQ(j.janela.pgbProgresso->maximum(), (std::int64_t{5} << 30) >> 2);
  EXPECT_GT(j.janela.pgbProgresso->value(), 0);
  EXPECT_LE(j.janela.pgbProgresso->value(), 200000 >> 2);
}

TEST_F(DownloadFRMTest, TheCancelQuestionAnsweredNoKeepsTheTransferGoing) {
  dialogos_.resposta = RespostaCaixa::Nao;
  JanelaAcompanhando j(dialogos_, OpcoesFixas());
  j.janela.Mostra();
  ClicaCancelarDuranteATransferencia(j.janela);
  EXPECT_TRUE(j.BaixaHTTP(Url(), destino_));
  ASSERT_EQ(dialogos_.caixas.size(), 1u);
  const CaixaMensagem& caixa = dialogos_.caixas.front();
  EXPECT_EQ(caixa.texto, "O download ainda não foi concluído.\rDeseja sair?");
  EXPECT_EQ(caixa.titulo, "Atenção");
  EXPECT_EQ(caixa.icone, IconeCaixa::Pergunta);
  EXPECT_EQ(caixa.botoes, BotoesCaixa::SimNao);
  EXPECT_FALSE(j.transferencia.Cancelado());
  EXPECT_EQ(Le(destino_), Conteudo(200000));
  EXPECT_TRUE(j.janela.isVisible());
}

TEST_F(DownloadFRMTest, TheCancelQuestionAnsweredYesCancels) {
  dialogos_.resposta = RespostaCaixa::Sim;
  JanelaAcompanhando j(dialogos_, OpcoesFixas());
  j.janela.Mostra();
  ClicaCancelarDuranteATransferencia(j.janela);
  EXPECT_FALSE(j.BaixaHTTP(Url(), destino_));
  EXPECT_EQ(dialogos_.caixas.size(), 1u);
  EXPECT_TRUE(j.transferencia.Cancelado());
  // The tray menu's "Cancelar" asks the same question.
  j.janela.Cancelar1->trigger();
  EXPECT_EQ(dialogos_.caixas.size(), 2u);
}

TEST_F(DownloadFRMTest, TheCloseBoxAsksAndHidesWhateverTheAnswer) {
  JanelaAcompanhando j(dialogos_, OpcoesFixas());
  TfrmDownload& janela = j.janela;
  janela.Mostra();
  dialogos_.resposta = RespostaCaixa::Nao;
  janela.close();
  EXPECT_EQ(dialogos_.caixas.size(), 1u);
  EXPECT_FALSE(janela.isVisible());
  EXPECT_FALSE(j.transferencia.Cancelado());
  // A double click on the tray icon and the menu's "Maximizar" bring it back.
  emit janela.RxTrayIcon1->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(janela.isVisible());
  janela.btnMinimizar->click();
  EXPECT_FALSE(janela.isVisible());
  EXPECT_EQ(dialogos_.caixas.size(), 1u);  // hiding asks nothing
  janela.Maximizar1->trigger();
  EXPECT_TRUE(janela.isVisible());

  dialogos_.resposta = RespostaCaixa::Sim;
  janela.close();
  EXPECT_FALSE(janela.isVisible());
  EXPECT_TRUE(j.transferencia.Cancelado());
}

TEST_F(DownloadFRMTest, TheCloseBoxWhileTheQuestionIsOpenOnlyHides) {
  JanelaAcompanhando j(dialogos_, OpcoesFixas());
  TfrmDownload& janela = j.janela;
  janela.Mostra();
  dialogos_.enquantoPergunta = [&] { janela.close(); };
  janela.btnCancelar->click();
  EXPECT_EQ(dialogos_.caixas.size(), 1u);  // no second box stacked on the first
  EXPECT_FALSE(janela.isVisible());
  EXPECT_FALSE(j.transferencia.Cancelado());
  // Afterwards the close box asks again.
  dialogos_.enquantoPergunta = nullptr;
  janela.Mostra();
  janela.close();
  EXPECT_EQ(dialogos_.caixas.size(), 2u);
}

TEST_F(DownloadFRMTest, FetchesThroughBuscaArquivosWithTheQtWindow) {
  TInfoArquivo info;
  info.SetNome("arquivo.dll");
  info.SetData(CodificaDataHora(2024, 5, 17, 10, 30, 42));
  info.SetTamanho(200000);
  info.SetMD5(MD5ToHex(MD5DigestOfString(Conteudo(200000))));
  FrenteQt frente;
  AmbienteBusca ambiente;
  bool eraJanelaQt = false;
  ambiente.criaVista = [&] {
    auto vista = frente.CriaVistaDownload();
    eraJanelaQt = dynamic_cast<TfrmDownload*>(vista.get()) != nullptr;
    return vista;
  };
  ambiente.pausa = [](std::chrono::milliseconds) {};
  const std::string cliente = (pasta_.path() / "cliente").string() + "/";
  ASSERT_TRUE(buscaArquivos(info, 0, http_->Porta(), true, cliente, "127.0.0.1", ambiente));
  EXPECT_TRUE(eraJanelaQt);
  EXPECT_EQ(Le(cliente + "arquivo.dll"), Conteudo(200000));
}

TEST_F(DownloadFRMTest, TheConnectionCheckCancelsWithoutAskingWhenNothingArrived) {
  JanelaAcompanhando j(dialogos_);
  j.janela.timVerificaConexaoTimer();
  EXPECT_TRUE(j.transferencia.Cancelado());
  EXPECT_TRUE(dialogos_.caixas.empty());
}

}  // namespace
}  // namespace tarvex
