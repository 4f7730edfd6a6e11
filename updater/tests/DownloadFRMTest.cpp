// The Qt download window, offscreen: its layout at several fonts, what it
// shows during a transfer, that it is painted before the transfer starts, and
// the cancel question answered both ways through an injected dialog box (and
// through the real boxes, centred over the window).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QExposeEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <mutex>
#include <optional>
#include <thread>

#include "common/config/MD5.h"
#include "platform/net/server/ServidorArquivos.h"
#include "platform/system/tests/EscutaTeste.h"
#include "updater/core/AtualizadorFuncs.h"
#include "updater/qt/DownloadFRM.h"
#include "updater/qt/FrenteQt.h"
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
  JanelaAcompanhando(Dialogos& dialogos, ui::OpcoesTransferencia opcoes = {},
                     bool bandeja = TfrmDownload::BandejaDisponivel())
      : janela(dialogos, bandeja), transferencia(janela, std::move(opcoes)) {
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
  EXPECT_GE(janela.width(), 331);  // wider when its texts need it
  EXPECT_GE(janela.height(), 243);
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
  EXPECT_GE(janela.lblOrigem->width(), 209);
  EXPECT_GE(janela.lblTempo->width(), 209);
  EXPECT_GE(janela.lblTempo->height(), 25);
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

TEST_F(DownloadFRMTest, WithATrayTheCloseBoxAsksAndHidesWhateverTheAnswer) {
  JanelaAcompanhando j(dialogos_, OpcoesFixas(), true);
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

TEST_F(DownloadFRMTest, WithATrayTheCloseBoxWhileTheQuestionIsOpenOnlyHides) {
  JanelaAcompanhando j(dialogos_, OpcoesFixas(), true);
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

// Without a tray nothing could bring a hidden window back: "Minimizar"
// minimises it to the task bar, and the close box answered "Não" keeps it.
TEST_F(DownloadFRMTest, WithoutATrayTheWindowIsMinimisedAndKeptInsteadOfHidden) {
  JanelaAcompanhando j(dialogos_, OpcoesFixas(), false);
  TfrmDownload& janela = j.janela;
  janela.Mostra();
  EXPECT_FALSE(janela.IconeBandejaVisivel());
  janela.btnMinimizar->click();
  EXPECT_TRUE(janela.isVisible());
  EXPECT_TRUE(janela.isMinimized());
  janela.Maximizar1->trigger();
  EXPECT_TRUE(janela.isVisible());
  EXPECT_FALSE(janela.isMinimized());

  dialogos_.resposta = RespostaCaixa::Nao;
  janela.close();
  EXPECT_EQ(dialogos_.caixas.size(), 1u);
  EXPECT_TRUE(janela.isVisible());
  EXPECT_FALSE(j.transferencia.Cancelado());
  // The close box while the question is open leaves the window too.
  dialogos_.enquantoPergunta = [&] { janela.close(); };
  janela.btnCancelar->click();
  EXPECT_EQ(dialogos_.caixas.size(), 2u);
  EXPECT_TRUE(janela.isVisible());
  dialogos_.enquantoPergunta = nullptr;

  dialogos_.resposta = RespostaCaixa::Sim;
  janela.close();
  EXPECT_FALSE(janela.isVisible());
  EXPECT_TRUE(j.transferencia.Cancelado());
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

// The window is laid out by its texts: at whatever font it gets, every label
// shows whole beside its value, the size label holds the widest text a
// transfer shows, nothing overlaps, and a long path or host is shortened to
// its place.
TEST_F(DownloadFRMTest, EveryLabelAndValueFitsWhateverTheFont) {
  const std::vector<std::optional<QFont>> fontes{
      std::nullopt,  // the window's own ("Segoe UI" 9 or what stands in for it)
      QFont("DejaVu Sans", 9), QFont("DejaVu Serif", 13), QFont("DejaVu Sans Mono", 11),
      QFont("DejaVu Sans", 18, QFont::Bold)};
  // The widest texts a transfer writes, with the separators it writes them with.
  const double mb = 1023.99 * 1024 * 1024;
  const QString maiorTempo = QString::fromStdString(ui::TextoProgresso(mb, mb, mb, SeparadoresDoAmbiente()));
  const QString bytesTempo =
      QString::fromStdString(ui::TextoProgresso(1024, 1024, 1024, SeparadoresDoAmbiente()));
  const std::string caminho =
      "/home/usuario/uma pasta de nome bem comprido/outra pasta também comprida/Relatorios/rbPrint.ptb";
  for (const auto& fonte : fontes) {
    SCOPED_TRACE(fonte ? fonte->toString().toStdString() : "own font");
    TfrmDownload janela(dialogos_);
    if (fonte) janela.setFont(*fonte);
    janela.MostraOrigem("Atualização de servidor-de-atualizacao.biblioteca.universidade.exemplo.br");
    janela.MostraDestino(caminho);
    janela.Mostra();

    EXPECT_GE(janela.width(), 331);
    EXPECT_GE(janela.height(), 243);
    const QRect area = janela.rect();
    const std::vector<std::pair<QLabel*, QLabel*>> linhas{{janela.Label1, janela.lblCopiaDe},
                                                          {janela.Label3, janela.lblOrigem},
                                                          {janela.Label2, janela.lblTempo}};
    for (const auto& [rotulo, valor] : linhas) {
      SCOPED_TRACE(rotulo->text().toStdString());
      EXPECT_GE(rotulo->contentsRect().width(), rotulo->fontMetrics().horizontalAdvance(rotulo->text()));
      EXPECT_GE(rotulo->contentsRect().height(), rotulo->fontMetrics().height());
      EXPECT_LT(rotulo->geometry().right(), valor->geometry().left());
      EXPECT_GE(valor->width(), 209);
      EXPECT_LE(valor->fontMetrics().horizontalAdvance(valor->text()), valor->contentsRect().width())
          << valor->text().toStdString();
    }
    for (const QString& tempo : {maiorTempo, bytesTempo}) {
      janela.MostraProgresso(tempo.toStdString(), 0);
      EXPECT_LE(janela.lblTempo->fontMetrics().horizontalAdvance(tempo),
                janela.lblTempo->contentsRect().width())
          << tempo.toStdString();
    }
    EXPECT_GE(janela.lblTempo->height(), 25);
    const QString origem = janela.lblOrigem->text();
    EXPECT_TRUE(origem.startsWith("/...") && origem.endsWith("/rbPrint.ptb")) << origem.toStdString();
    EXPECT_TRUE(janela.lblCopiaDe->text().startsWith("Atualiza")) << janela.lblCopiaDe->text().toStdString();

    const std::vector<QWidget*> controles{
        janela.Animate1, janela.Label1,   janela.lblCopiaDe,   janela.Label3,       janela.lblOrigem,
        janela.Label2,   janela.lblTempo, janela.pgbProgresso, janela.btnMinimizar, janela.btnCancelar};
    for (size_t i = 0; i < controles.size(); ++i) {
      EXPECT_TRUE(area.contains(controles[i]->geometry()))
          << controles[i]->metaObject()->className() << " " << i;
      for (size_t k = i + 1; k < controles.size(); ++k) {
        EXPECT_FALSE(controles[i]->geometry().intersects(controles[k]->geometry())) << i << " and " << k;
      }
    }
    for (QPushButton* botao : {janela.btnMinimizar, janela.btnCancelar}) {
      EXPECT_GE(botao->width(), botao->sizeHint().width());
    }
  }
}

// A file name that alone is wider than its place loses its middle too.
TEST_F(DownloadFRMTest, ADestinationWhoseNameAloneIsTooWideIsShortenedInTheMiddle) {
  TfrmDownload janela(dialogos_);
  const std::string nome = "um_arquivo_de_nome_tao_comprido_que_nem_sozinho_cabe_no_seu_lugar_da_janela.dll";
  janela.MostraDestino("/home/usuario/" + nome);
  const QString texto = janela.lblOrigem->text();
  EXPECT_LE(janela.lblOrigem->fontMetrics().horizontalAdvance(texto),
            janela.lblOrigem->contentsRect().width());
  EXPECT_TRUE(texto.startsWith("um_arquivo") && texto.endsWith(".dll")) << texto.toStdString();
  EXPECT_EQ(janela.lblOrigem->TextoCompleto(), QString::fromStdString("/home/usuario/" + nome));
}

using Instante = std::chrono::steady_clock::time_point;

// An HTTP server of one body that notes when its first connection arrives.
class ServidorAnotaChegada {
 public:
  explicit ServidorAnotaChegada(std::string corpo) : corpo_(std::move(corpo)), linha_([this] { Atende(); }) {}
  ~ServidorAnotaChegada() {
    ::shutdown(escuta_.fd, SHUT_RDWR);  // ends a wait in accept
    linha_.join();
  }
  int Porta() const { return escuta_.porta; }
  std::optional<Instante> Chegada() const {
    std::lock_guard trava(mutex_);
    return chegada_;
  }

 private:
  void Atende() {
    const int conexao = ::accept(escuta_.fd, nullptr, nullptr);
    if (conexao < 0) return;
    {
      std::lock_guard trava(mutex_);
      chegada_ = std::chrono::steady_clock::now();
    }
    std::string pedido;
    char bloco[1024];
    while (pedido.find("\r\n\r\n") == std::string::npos) {
      const auto n = ::read(conexao, bloco, sizeof bloco);
      if (n <= 0) break;
      pedido.append(bloco, static_cast<std::size_t>(n));
    }
    const std::string resposta = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(corpo_.size()) +
                                 "\r\nConnection: close\r\n\r\n" + corpo_;
    for (std::size_t enviados = 0; enviados < resposta.size();) {
      const auto n = ::write(conexao, resposta.data() + enviados, resposta.size() - enviados);
      if (n <= 0) break;
      enviados += static_cast<std::size_t>(n);
    }
    ::close(conexao);
  }

  const std::string corpo_;
  teste::Escuta escuta_;
  mutable std::mutex mutex_;
  std::optional<Instante> chegada_;
  std::thread linha_;
};

// Notes when the widget it watches is first painted.
class EspiaPintura : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* evento) override {
    if (evento->type() == QEvent::Paint && !primeira) primeira = std::chrono::steady_clock::now();
    return false;
  }
  std::optional<Instante> primeira;
};

// A window system that lets a new window be seen only a while after it is
// shown (a window manager placing it): the first exposure of each window
// comes 300 ms late.
class ExposicaoAtrasada : public QObject {
 public:
  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() != QEvent::Expose || reenviando_) return false;
    auto* janela = static_cast<QWindow*>(objeto);
    QTimer::singleShot(300, janela, [this, janela] {
      reenviando_ = true;
      QExposeEvent exposicao(QRect(QPoint(), janela->size()));
      QCoreApplication::sendEvent(janela, &exposicao);
      reenviando_ = false;
    });
    return true;
  }

 private:
  bool reenviando_ = false;
};

TEST_F(DownloadFRMTest, TheWindowIsPaintedBeforeTheFirstByteIsRequested) {
  const std::string corpo = Conteudo(5000);
  ServidorAnotaChegada servidor(corpo);
  TInfoArquivo info;
  info.SetNome("arquivo.dll");
  info.SetData(CodificaDataHora(2024, 5, 17, 10, 30, 42));
  info.SetTamanho(5000);
  info.SetMD5(MD5ToHex(MD5DigestOfString(corpo)));
  FrenteQt frente;
  EspiaPintura espia;
  ExposicaoAtrasada atraso;
  AmbienteBusca ambiente;
  ambiente.criaVista = [&] {
    auto vista = frente.CriaVistaDownload();
    auto& janela = dynamic_cast<QWidget&>(*vista);
    janela.installEventFilter(&espia);
    janela.winId();  // its window-system window, to watch
    janela.windowHandle()->installEventFilter(&atraso);
    return vista;
  };
  ambiente.pausa = [](std::chrono::milliseconds) {};
  const std::string cliente = (pasta_.path() / "cliente").string() + "/";
  ASSERT_TRUE(buscaArquivos(info, 0, servidor.Porta(), true, cliente, "127.0.0.1", ambiente));
  ASSERT_TRUE(servidor.Chegada().has_value());
  ASSERT_TRUE(espia.primeira.has_value()) << "never painted";
  EXPECT_LT(*espia.primeira, *servidor.Chegada());
}

// The cancel question through the program's own boxes: centred over the
// download window, wherever it stands and whether or not the window system
// has made it the active one.
TEST_F(DownloadFRMTest, TheCancelQuestionIsCentredOverTheWindow) {
  for (const bool ativa : {true, false}) {
    SCOPED_TRACE(ativa ? "active" : "not active");
    FrenteQt frente;
    const auto vista = frente.CriaVistaDownload();
    auto& janela = dynamic_cast<TfrmDownload&>(*vista);
    janela.move(40, 30);
    janela.Mostra();
    QApplication::setActiveWindow(ativa ? &janela : nullptr);
    bool viu = false;
    QTimer::singleShot(0, [&] {
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(caixa, nullptr);
      viu = true;
      EXPECT_EQ(caixa->text(), "O download ainda não foi concluído.\nDeseja sair?");
      const QPoint centro = caixa->frameGeometry().center();
      const QPoint centroJanela = janela.frameGeometry().center();
      EXPECT_LE((centro - centroJanela).manhattanLength(), 2)
          << centro.x() << "," << centro.y() << " vs " << centroJanela.x() << "," << centroJanela.y();
      for (QAbstractButton* botao : caixa->buttons()) {
        if (botao->text() == "&Não") botao->click();
      }
    });
    janela.btnCancelar->click();
    EXPECT_TRUE(viu);
    EXPECT_TRUE(janela.isVisible());
  }
}

// "Não" lets the transfer go on however long the question stayed open, past
// what the stand-in's file services give a client that does not read:
// - over HTTP the service waits as a server's socket would, for minutes, not
//   the 5 s an HTTP library gives by default: the question stays open 6.5 s
//   over a file far larger than the sockets' buffers, so that the server is
//   left waiting to write;
// - over TFTP the server sends its block again and gives up (here after half
//   a second; the client waits 300 ms for a block): the question stays open
//   past that, and past the second from which the client takes its absence
//   for long, so the transfer starts again from its first block.
struct NaoDemorado {
  const char* nome;
  bool tftp;
  std::size_t tamanho;
  std::chrono::milliseconds leitura;
};
void PrintTo(const NaoDemorado& caso, std::ostream* saida) {
  *saida << caso.nome;
}

class DownloadFRMNaoDemoradoTest : public DownloadFRMTest,
                                   public ::testing::WithParamInterface<NaoDemorado> {};

TEST_P(DownloadFRMNaoDemoradoTest, ASlowNoLetsATransferFromTheStandInGoOn) {
  using namespace std::chrono_literals;
  const NaoDemorado& caso = GetParam();
  const std::string dados = Conteudo(caso.tamanho, 3);
  Grava(raiz_ / "lento.dll", dados);
  ServidorTftpArquivos tftp(raiz_);
  tftp.DefineTempos({.retransmissao = 100ms, .desistencia = 500ms});
  dialogos_.resposta = RespostaCaixa::Nao;
  dialogos_.enquantoPergunta = [&] { std::this_thread::sleep_for(caso.leitura); };
  ui::OpcoesTransferencia opcoes;
  opcoes.tempoEsperaTftp = 300ms;
  JanelaAcompanhando j(dialogos_, opcoes);
  j.transferencia.DefineTamanhoEsperado(static_cast<std::int64_t>(caso.tamanho));
  fs::create_directories(fs::path(destino_).parent_path());
  j.janela.Mostra();
  ClicaCancelarDuranteATransferencia(j.janela);
  const bool baixou =
      caso.tftp ? j.transferencia.BaixaTFTP("127.0.0.1", tftp.Porta(), "lento.dll", destino_, destino_)
                : j.BaixaHTTP("http://127.0.0.1:" + std::to_string(http_->Porta()) + "/lento.dll", destino_);
  EXPECT_TRUE(baixou);
  EXPECT_EQ(dialogos_.caixas.size(), 1u);
  EXPECT_FALSE(j.transferencia.Cancelado());
  EXPECT_TRUE(Le(destino_) == dados);
}

INSTANTIATE_TEST_SUITE_P(
    Servicos, DownloadFRMNaoDemoradoTest,
    ::testing::Values(NaoDemorado{"Http", false, std::size_t{48} << 20, std::chrono::milliseconds(6500)},
                      NaoDemorado{"Tftp", true, 200000, std::chrono::milliseconds(1200)}),
    [](const ::testing::TestParamInfo<NaoDemorado>& info) { return info.param.nome; });

// Without a runtime folder from the session, Qt gets one of the user's own,
// closed to others, and says nothing about it.
TEST(AmbienteQtTest, WithoutARuntimeFolderQtGetsAPrivateOneQuietly) {
  Aplicacao();
  const auto Variavel = [](const char* nome) -> std::optional<std::string> {
    const char* valor = std::getenv(nome);
    return valor ? std::optional<std::string>(valor) : std::nullopt;
  };
  const auto Restaura = [](const char* nome, const std::optional<std::string>& valor) {
    if (valor) {
      ::setenv(nome, valor->c_str(), 1);
    } else {
      ::unsetenv(nome);
    }
  };
  const std::optional<std::string> runtimeAntes = Variavel("XDG_RUNTIME_DIR");
  const std::optional<std::string> tmpAntes = Variavel("TMPDIR");
  static std::vector<std::string> avisos;
  for (const bool existia : {false, true}) {
    SCOPED_TRACE(existia ? "left open by an earlier start" : "none yet");
    PastaTemporaria temporaria;
    ::setenv("TMPDIR", temporaria.path().c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string esperada = (temporaria.path() / ("runtime-" + std::to_string(::geteuid()))).string();
    if (existia) {
      fs::create_directory(esperada);
      ::chmod(esperada.c_str(), 0755);
    }
    avisos.clear();
    const QtMessageHandler anterior =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& texto) {
          avisos.push_back(texto.toStdString());
        });
    PreparaAmbienteQt();
    const QString local = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    qInstallMessageHandler(anterior);
    EXPECT_TRUE(avisos.empty()) << avisos.front();
    EXPECT_EQ(local.toStdString(), esperada);
    struct stat estado {};
    ASSERT_EQ(::stat(esperada.c_str(), &estado), 0);
    EXPECT_TRUE(S_ISDIR(estado.st_mode));
    EXPECT_EQ(estado.st_mode & 07777, 0700u);
    EXPECT_EQ(estado.st_uid, ::geteuid());
    Restaura("TMPDIR", tmpAntes);
  }
  Restaura("XDG_RUNTIME_DIR", runtimeAntes);
}

}  // namespace
}  // namespace tarvex
