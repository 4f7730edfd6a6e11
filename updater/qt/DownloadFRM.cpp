#include "updater/qt/DownloadFRM.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "common/apl/QZ_AplicatCaixas.h"

namespace tarvex {

namespace {

QString Q(const std::string& texto) {
  return QString::fromStdString(texto);
}

// The window's smallest client area, and the places of its values.
constexpr QSize kTamanhoMinimo(331, 243);
constexpr int kLarguraValor = 209;
constexpr int kAlturaTamanho = 25;
// The longest wait for the window system to let a shown window be painted.
constexpr int kEsperaPinturaMs = 1000;

// The widest size text of any unit: four digits before the decimals (a value
// past 1024 goes to the next unit), each the font's widest digit.
QString MaiorTamanho(const QFontMetrics& medida, const ui::Separadores& separadores) {
  QChar digitoMaisLargo('0');
  for (char c = '1'; c <= '9'; ++c) {
    if (medida.horizontalAdvance(QChar(c)) > medida.horizontalAdvance(digitoMaisLargo))
      digitoMaisLargo = QChar(c);
  }
  QString maior;
  double valor = 1024;  // "1.024 bytes", then "1.024,00 Kb", "1.024,00 Mb"...
  for (int unidade = 0; unidade < 9; ++unidade, valor *= 1024) {
    QString texto = Q(ui::FormataTamanho(valor, separadores));
    for (QChar& c : texto) {
      if (c.isDigit()) c = digitoMaisLargo;
    }
    if (medida.horizontalAdvance(texto) > medida.horizontalAdvance(maior)) maior = texto;
  }
  return maior;
}

// A folder as the file-copy clip draws it.
void DesenhaPasta(QPainter& pintor, const QRect& area) {
  pintor.setPen(QColor(150, 120, 40));
  pintor.setBrush(QColor(240, 200, 90));
  QPainterPath aba;
  aba.addRect(area.left(), area.top(), area.width() / 3, area.height() / 6);
  pintor.drawPath(aba);
  pintor.drawRect(area.adjusted(0, area.height() / 6, 0, 0));
}

// A sheet of paper, slightly turned.
void DesenhaFolha(QPainter& pintor, QPointF centro, double angulo) {
  pintor.save();
  pintor.translate(centro);
  pintor.rotate(angulo);
  pintor.setPen(QColor(90, 90, 90));
  pintor.setBrush(Qt::white);
  pintor.drawRect(QRectF(-7, -9, 14, 18));
  pintor.setPen(QColor(160, 160, 200));
  for (int linha = -5; linha <= 5; linha += 3) pintor.drawLine(QPointF(-4, linha), QPointF(4, linha));
  pintor.restore();
}

// The tray icon's frames: an arrow going down into a tray.
std::vector<QIcon> QuadrosIconeBandeja() {
  std::vector<QIcon> quadros;
  for (int passo = 0; passo < 4; ++passo) {
    QPixmap imagem(16, 16);
    imagem.fill(Qt::transparent);
    QPainter pintor(&imagem);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(QPen(QColor(40, 40, 40), 1));
    pintor.setBrush(QColor(200, 200, 200));
    pintor.drawRect(1, 11, 13, 4);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(QColor(20, 110, 200));
    const int y = passo * 2;
    pintor.drawRect(6, y, 4, 4);
    const QPointF ponta[] = {QPointF(3, y + 4), QPointF(13, y + 4), QPointF(8, y + 9)};
    pintor.drawPolygon(ponta, 3);
    pintor.end();
    quadros.emplace_back(imagem);
  }
  return quadros;
}

}  // namespace

AnimacaoCopia::AnimacaoCopia(QWidget* pai) : QWidget(pai), relogio_(new QTimer(this)) {
  relogio_->setInterval(60);
  QObject::connect(relogio_, &QTimer::timeout, this, [this] {
    quadro_ = (quadro_ + 1) % kQuadros;
    update();
  });
}

void AnimacaoCopia::Inicia() {
  relogio_->start();
}
void AnimacaoCopia::Para() {
  relogio_->stop();
}
bool AnimacaoCopia::Ativa() const {
  return relogio_->isActive();
}

void AnimacaoCopia::paintEvent(QPaintEvent* /*evento*/) {
  QPainter pintor(this);
  pintor.setRenderHint(QPainter::Antialiasing);
  const int h = height();
  const QRect origem(8, h / 3, 44, h / 2 + 4);
  const QRect destino(width() - 52, h / 3, 44, h / 2 + 4);
  DesenhaPasta(pintor, origem);
  DesenhaPasta(pintor, destino);
  const double t = static_cast<double>(quadro_) / (kQuadros - 1);
  const double x = origem.center().x() + t * (destino.center().x() - origem.center().x());
  // The sheet flies no higher than its own half reach (about 12 px once it is
  // turned) below the top, so it is never cut.
  const double y = origem.top() - std::sin(t * 3.14159265358979) * std::max(0.0, h / 3.0 - 12);
  DesenhaFolha(pintor, QPointF(x, y), -30 + 60 * t);
}

RotuloEncurtado::RotuloEncurtado(Forma forma, QWidget* pai) : QLabel(pai), forma_(forma) {}

void RotuloEncurtado::DefineTexto(const QString& texto) {
  // Each drawing of an HTTP transfer names the same host and destination.
  if (texto == completo_ && !text().isEmpty()) return;
  completo_ = texto;
  Encurta();
}

QSize RotuloEncurtado::sizeHint() const {
  return {kLarguraValor, fontMetrics().height()};
}

void RotuloEncurtado::resizeEvent(QResizeEvent* evento) {
  QLabel::resizeEvent(evento);
  Encurta();
}

void RotuloEncurtado::Encurta() {
  const QFontMetrics medida = fontMetrics();
  const int largura = contentsRect().width();
  QString texto = completo_;
  if (forma_ == Forma::Caminho) {
    texto = Q(ui::EncurtaCaminho(completo_.toStdString(), [&](const std::string& candidato) {
      return medida.horizontalAdvance(Q(candidato)) <= largura;
    }));
  }
  // A file name alone may still be too long.
  if (medida.horizontalAdvance(texto) > largura) texto = medida.elidedText(texto, Qt::ElideMiddle, largura);
  setText(texto);
}

QSize RotuloTamanho::sizeHint() const {
  if (tamanho_.isValid() && fonteMedida_ == font()) return tamanho_;
  const QFontMetrics medida = fontMetrics();
  const QString maior = MaiorTamanho(medida, SeparadoresDoAmbiente());
  const QString texto = maior + " de " + maior + " (" + maior + "/s)";
  // A pixel of room for the rounding of the advances.
  tamanho_ = {std::max(kLarguraValor, medida.horizontalAdvance(texto) + 2),
              std::max(kAlturaTamanho, medida.height())};
  fonteMedida_ = font();
  return tamanho_;
}

bool TfrmDownload::BandejaDisponivel() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

TfrmDownload::TfrmDownload(Dialogos& dialogos, bool bandeja)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      pgbProgresso(new QProgressBar(this)),
      Animate1(new AnimacaoCopia(this)),
      Label1(new QLabel(QStringLiteral("Salvando:"), this)),
      lblCopiaDe(new RotuloEncurtado(RotuloEncurtado::Forma::Texto, this)),
      Label2(new QLabel(QStringLiteral("Tamanho do arquivo:"), this)),
      Label3(new QLabel(QStringLiteral("Fazer o download em:"), this)),
      btnCancelar(new QPushButton(QStringLiteral("&Cancelar"), this)),
      lblTempo(new RotuloTamanho(this)),
      mnuPopup(new QMenu(this)),
      Cancelar1(mnuPopup->addAction(QStringLiteral("Cancelar"))),
      N1(mnuPopup->addSeparator()),
      Maximizar1(mnuPopup->addAction(QStringLiteral("Maximizar"))),
      lblOrigem(new RotuloEncurtado(RotuloEncurtado::Forma::Caminho, this)),
      RxTrayIcon1(new QSystemTrayIcon(this)),
      btnMinimizar(new QPushButton(QStringLiteral("&Minimizar"), this)),
      timVerificaConexao(new QTimer(this)),
      dialogos_(dialogos),
      bandeja_(bandeja),
      timIconeBandeja_(new QTimer(this)),
      quadrosIcone_(QuadrosIconeBandeja()) {
  // Hiding this window must never end the program's event loop.
  setAttribute(Qt::WA_QuitOnClose, false);
  QFont fonte(QStringLiteral("Segoe UI"), 9);  // Qt substitutes the closest font present
  setFont(fonte);
  MontaLayout();

  QObject::connect(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarClick(); });
  QObject::connect(Cancelar1, &QAction::triggered, this, [this] { btnCancelarClick(); });
  QObject::connect(Maximizar1, &QAction::triggered, this, [this] { Maximizar1Click(); });
  QObject::connect(btnMinimizar, &QPushButton::clicked, this, [this] { btnMinimizarClick(); });

  // Set up, never started: the connection check is switched off.
  timVerificaConexao->setInterval(480000);
  QObject::connect(timVerificaConexao, &QTimer::timeout, this, [this] { timVerificaConexaoTimer(); });

  RxTrayIcon1->setToolTip(QStringLiteral("Download automático"));
  RxTrayIcon1->setContextMenu(mnuPopup);
  RxTrayIcon1->setIcon(quadrosIcone_.front());
  QObject::connect(RxTrayIcon1, &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason r) {
                     if (r == QSystemTrayIcon::DoubleClick) Maximizar1Click();
                   });
  timIconeBandeja_->setInterval(150);
  QObject::connect(timIconeBandeja_, &QTimer::timeout, this, [this] { AvancaIconeBandeja(); });
  // The tray icon lives as long as the window; a desktop without a tray
  // simply has none.
  if (bandeja_) {
    RxTrayIcon1->show();
    timIconeBandeja_->start();
  }

  AjustaTamanho();
  if (const QScreen* tela = QGuiApplication::primaryScreen()) {
    move(tela->availableGeometry().center() - rect().center());
  }
  FormCreate();
}

void TfrmDownload::MontaLayout() {
  lblTempo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  pgbProgresso->setTextVisible(false);
  pgbProgresso->setFixedHeight(17);
  Animate1->setFixedSize(272, 60);
  for (QPushButton* botao : {btnMinimizar, btnCancelar}) botao->setMinimumSize(75, 25);

  auto* valores = new QGridLayout;
  valores->setHorizontalSpacing(6);
  valores->setVerticalSpacing(7);
  valores->addWidget(Label1, 0, 0);
  valores->addWidget(lblCopiaDe, 0, 1);
  valores->addWidget(Label3, 1, 0);
  valores->addWidget(lblOrigem, 1, 1);
  valores->addWidget(Label2, 2, 0, Qt::AlignTop);
  valores->addWidget(lblTempo, 2, 1);
  // Room to spare goes to the values; the labels keep their own width.
  valores->setColumnStretch(1, 1);

  auto* botoes = new QHBoxLayout;
  botoes->addStretch(1);
  botoes->setSpacing(13);
  botoes->addWidget(btnMinimizar);
  botoes->addWidget(btnCancelar);

  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(8, 8, 8, 14);
  raiz->setSpacing(8);
  raiz->addWidget(Animate1, 0, Qt::AlignHCenter);
  raiz->addSpacing(4);
  raiz->addLayout(valores);
  raiz->addWidget(pgbProgresso);
  raiz->addStretch(1);
  raiz->addLayout(botoes);
}

void TfrmDownload::AjustaTamanho() {
  if (!layout()) return;
  // Activation recomputes every hint the layouts keep (a new font makes
  // them all stale); the size follows, and the places within it.
  layout()->invalidate();
  layout()->activate();
  setFixedSize(layout()->totalSizeHint().expandedTo(kTamanhoMinimo));
  // The values are shortened to their widths before the window is first
  // shown (a TFTP transfer names its destination before any progress).
  layout()->invalidate();
  layout()->activate();
}

void TfrmDownload::changeEvent(QEvent* evento) {
  QWidget::changeEvent(evento);
  if (evento->type() == QEvent::FontChange) AjustaTamanho();
}

void TfrmDownload::paintEvent(QPaintEvent* /*evento*/) {
  pintada_ = true;
  if (esperaPintura_) esperaPintura_->quit();
}

void TfrmDownload::hideEvent(QHideEvent* evento) {
  pintada_ = false;
  QWidget::hideEvent(evento);
}

TfrmDownload::~TfrmDownload() {
  RxTrayIcon1->hide();
}

void TfrmDownload::FormCreate() {
  hide();
  MostraMaximo(0);
  pgbProgresso->setValue(0);
  lblCopiaDe->DefineTexto({});
  lblTempo->clear();
  lblOrigem->DefineTexto({});
  Animate1->Inicia();
}

void TfrmDownload::DefineTitulo(const std::string& titulo) {
  setWindowTitle(Q(titulo));
  ProcessaMensagens();
}

void TfrmDownload::Mostra() {
  show();
  // The transfer holds the thread from the moment this returns: a window
  // the window system has not yet let be painted would stay an empty
  // rectangle until the first progress arrives.
  if (!pintada_) {
    QEventLoop espera;
    esperaPintura_ = &espera;
    QTimer::singleShot(kEsperaPinturaMs, &espera, &QEventLoop::quit);
    espera.exec();
    esperaPintura_ = nullptr;
  }
  ProcessaMensagens();
}

void TfrmDownload::Acompanha(ui::TransferenciaDownload* transferencia) {
  transferencia_ = transferencia;
  ProcessaMensagens();
}

void TfrmDownload::ProcessaMensagens() {
  QCoreApplication::processEvents();
}

void TfrmDownload::Cancela(bool forca) {
  static_cast<void>(PerguntaEInterrompe(forca));
}

bool TfrmDownload::PerguntaEInterrompe(bool forca) {
  // While the question is open the close box only hides the window; asking
  // again from inside the question would stack boxes.
  struct Consulta {
    bool& ativa;
    bool antes;
    explicit Consulta(bool& a) : ativa(a), antes(a) { ativa = false; }
    ~Consulta() { ativa = antes; }
  } consulta(consultaFechamento_);
  if (forca ||
      Pergunta(dialogos_, "O download ainda não foi concluído.\rDeseja sair?", "", kIconePergunta, 0)) {
    Interrompe();
    return true;
  }
  return false;
}

void TfrmDownload::Interrompe() {
  if (transferencia_) transferencia_->Interrompe();
}

std::string TfrmDownload::FormataTamanho(double valor) {
  return ui::FormataTamanho(valor);
}

bool TfrmDownload::IconeBandejaVisivel() const {
  return RxTrayIcon1->isVisible();
}

void TfrmDownload::btnCancelarClick() {
  Cancela(false);
}

void TfrmDownload::btnMinimizarClick() {
  if (bandeja_) {
    hide();
  } else {
    showMinimized();
  }
}

void TfrmDownload::Maximizar1Click() {
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
}

void TfrmDownload::timVerificaConexaoTimer() {
  if (transferencia_ && transferencia_->RecebidosHttp() == 0) Cancela(true);
}

void TfrmDownload::closeEvent(QCloseEvent* evento) {
  const bool parou = consultaFechamento_ && PerguntaEInterrompe(false);
  if (bandeja_ || parou) {
    evento->accept();
  } else {
    evento->ignore();
  }
}

void TfrmDownload::MostraOrigem(const std::string& texto) {
  lblCopiaDe->DefineTexto(Q(texto));
}

void TfrmDownload::MostraDestino(const std::string& destino) {
  lblOrigem->DefineTexto(Q(destino));
}

void TfrmDownload::MostraMaximo(std::int64_t maximo) {
  maximoBarra_ = maximo;
  escalaBarra_ = 0;
  while ((maximo >> escalaBarra_) > INT_MAX) ++escalaBarra_;
  const int topo = maximo > 0 ? static_cast<int>(maximo >> escalaBarra_) : 0;
  // Qt's bar shows "busy" for an empty range; a bar of unknown size stays empty.
  pgbProgresso->setRange(0, topo > 0 ? topo : 1);
}

void TfrmDownload::MostraProgresso(const std::string& tempo, std::int64_t posicao) {
  lblTempo->setText(Q(tempo));
  const std::int64_t passo = maximoBarra_ > 0 ? posicao >> escalaBarra_ : 0;
  pgbProgresso->setValue(static_cast<int>(std::min<std::int64_t>(passo, pgbProgresso->maximum())));
  ProcessaMensagens();
}

void TfrmDownload::AvancaIconeBandeja() {
  quadroIcone_ = (quadroIcone_ + 1) % quadrosIcone_.size();
  RxTrayIcon1->setIcon(quadrosIcone_[quadroIcone_]);
}

}  // namespace tarvex
