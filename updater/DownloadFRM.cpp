/*
 * Shows a transfer's progress in a window with a bar, an animation and a tray icon, and turns the
 * user's cancelling into Interrompe on the transfer. The transfer's side pushes texts and
 * positions in, and several of those calls run Qt's event queue, which is how clicks get handled
 * in the meantime. Acompanha sets the pointer that cancelling goes through, so it must be given
 * null before the transfer is destroyed. Minimising only hides the window and leaves the transfer
 * running.
 */
#include "updater/DownloadFRM.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <climits>
#include <cmath>

#include "common/QZ_Aplicat.h"

namespace tarvex {

namespace {

QString Q(const std::string& texto) {
  return QString::fromStdString(texto);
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
  // The save and restore pair keeps the shift and the rotation from leaking into whatever the
  // caller draws next.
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
    // The arrow moves down two pixels a frame: y is 0, 2, 4 and 6, so its tip goes from row 9 to
    // row 15, the last one of the 16-pixel image.
    const int y = passo * 2;
    pintor.drawRect(6, y, 4, 4);
    const QPointF ponta[] = {QPointF(3, y + 4), QPointF(13, y + 4), QPointF(8, y + 9)};
    pintor.drawPolygon(ponta, 3);
    // Painting ends before the image is handed to the icon, so the icon takes a finished picture.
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
  // Dividing by kQuadros - 1 makes the last frame land exactly on 1, the target folder; kQuadros
  // must therefore be greater than 1.
  const double t = static_cast<double>(quadro_) / (kQuadros - 1);
  const double x = origem.center().x() + t * (destino.center().x() - origem.center().x());
  // Half a sine wave lifts the sheet. At the height of 60 that the window sets, its centre starts
  // at 20, rises to 4 half-way and comes back to 20, while the angle turns from -30 to 30 degrees.
  const double y = origem.top() - std::sin(t * 3.14159265358979) * (h / 3.0 - 4);
  DesenhaFolha(pintor, QPointF(x, y), -30 + 60 * t);
}

// The widgets, timers and tray icon have this window as parent, so Qt deletes them with it. The
// menu actions are created through mnuPopup, which must stay declared before them in the class,
// since members are initialised in declaration order.
TfrmDownload::TfrmDownload(Dialogos& dialogos)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      pgbProgresso(new QProgressBar(this)),
      Animate1(new AnimacaoCopia(this)),
      Label1(new QLabel(QStringLiteral("Salvando:"), this)),
      lblCopiaDe(new QLabel(this)),
      Label2(new QLabel(QStringLiteral("Tamanho do arquivo:"), this)),
      Label3(new QLabel(QStringLiteral("Fazer o download em:"), this)),
      btnCancelar(new QPushButton(QStringLiteral("&Cancelar"), this)),
      lblTempo(new QLabel(this)),
      mnuPopup(new QMenu(this)),
      Cancelar1(mnuPopup->addAction(QStringLiteral("Cancelar"))),
      N1(mnuPopup->addSeparator()),
      Maximizar1(mnuPopup->addAction(QStringLiteral("Maximizar"))),
      lblOrigem(new QLabel(this)),
      RxTrayIcon1(new QSystemTrayIcon(this)),
      btnMinimizar(new QPushButton(QStringLiteral("&Minimizar"), this)),
      timVerificaConexao(new QTimer(this)),
      dialogos_(dialogos),
      timIconeBandeja_(new QTimer(this)),
      quadrosIcone_(QuadrosIconeBandeja()) {
  // Hiding this window must never end the program's event loop.
  setAttribute(Qt::WA_QuitOnClose, false);
  QFont fonte(QStringLiteral("Segoe UI"), 9);  // Qt substitutes the closest font present
  setFont(fonte);
  setFixedSize(331, 243);

  Animate1->setGeometry(29, 8, 272, 60);
  Label1->setGeometry(8, 80, 110, 17);
  lblCopiaDe->setGeometry(114, 80, 209, 17);
  Label3->setGeometry(8, 104, 110, 17);
  lblOrigem->setGeometry(114, 104, 209, 17);
  Label2->setGeometry(8, 128, 110, 17);
  lblTempo->setGeometry(114, 128, 209, 25);
  lblTempo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  pgbProgresso->setGeometry(8, 162, 315, 17);
  pgbProgresso->setTextVisible(false);
  btnMinimizar->setGeometry(160, 204, 75, 25);
  btnCancelar->setGeometry(248, 204, 75, 25);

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
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    RxTrayIcon1->show();
    timIconeBandeja_->start();
  }

  if (const QScreen* tela = QGuiApplication::primaryScreen()) {
    move(tela->availableGeometry().center() - rect().center());
  }
  // Comes last because it uses the child widgets and starts the animation.
  FormCreate();
}

TfrmDownload::~TfrmDownload() {
  RxTrayIcon1->hide();
}

void TfrmDownload::FormCreate() {
  hide();
  // The range is set before the value: a maximum of 0 gives the bar the range 0 to 1, in which the
  // value 0 shows as empty.
  MostraMaximo(0);
  pgbProgresso->setValue(0);
  lblCopiaDe->clear();
  lblTempo->clear();
  lblOrigem->clear();
  Animate1->Inicia();
}

void TfrmDownload::DefineTitulo(const std::string& titulo) {
  setWindowTitle(Q(titulo));
  ProcessaMensagens();
}

void TfrmDownload::Mostra() {
  show();
  ProcessaMensagens();
}

void TfrmDownload::Acompanha(ui::TransferenciaDownload* transferencia) {
  // Stored before events run, so a cancel click handled in the next call already reaches the new
  // transfer, or nothing when the pointer is null.
  transferencia_ = transferencia;
  ProcessaMensagens();
}

// Handlers run inside this call, cancel clicks included, so the transfer may have been interrupted
// or the window hidden by the time it returns.
void TfrmDownload::ProcessaMensagens() {
  QCoreApplication::processEvents();
}

void TfrmDownload::Cancela(bool forca) {
  // While the question is open the close box only hides the window; asking
  // again from inside the question would stack boxes.
  struct Consulta {
    bool& ativa;
    bool antes;
    // The earlier value is kept rather than assumed true: a Cancela nested in another finds false
    // and puts back false, and only the outer one turns the question on again. The destructor
    // restores it even when the question throws.
    explicit Consulta(bool& a) : ativa(a), antes(a) { ativa = false; }
    ~Consulta() { ativa = antes; }
  } consulta(consultaFechamento_);
  // With forca set, the question is skipped altogether. Otherwise only a yes interrupts the
  // transfer.
  if (forca ||
      Pergunta(dialogos_, "O download ainda não foi concluído.\rDeseja sair?", "", kIconePergunta, 0)) {
    Interrompe();
  }
}

void TfrmDownload::Interrompe() {
  // With no transfer followed the pointer is null, and cancelling does nothing.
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
  hide();
}

void TfrmDownload::Maximizar1Click() {
  show();
}

void TfrmDownload::timVerificaConexaoTimer() {
  if (transferencia_ && transferencia_->RecebidosHttp() == 0) Cancela(true);
}

void TfrmDownload::closeEvent(QCloseEvent* evento) {
  // The event is accepted whatever the answer, so after a no the window still disappears and the
  // transfer goes on behind it.
  if (consultaFechamento_) Cancela(false);
  evento->accept();
}

void TfrmDownload::MostraOrigem(const std::string& texto) {
  lblCopiaDe->setText(Q(texto));
}

void TfrmDownload::MostraDestino(const std::string& destino) {
  const QFontMetrics medida(lblOrigem->font());
  const int largura = lblOrigem->width();
  // The path is measured in pixels with the label's own font, not in characters, so what is shown
  // fits the label's width.
  lblOrigem->setText(Q(ui::EncurtaCaminho(
      destino, [&](const std::string& texto) { return medida.horizontalAdvance(Q(texto)) <= largura; })));
}

void TfrmDownload::MostraMaximo(std::int64_t maximo) {
  maximoBarra_ = maximo;
  // The bar counts in int, so larger sizes are halved until they fit. For 6442450944 bytes one
  // shift gives 3221225472, still above INT_MAX, and a second gives 1610612736, so the scale is 2.
  escalaBarra_ = 0;
  while ((maximo >> escalaBarra_) > INT_MAX) ++escalaBarra_;
  const int topo = maximo > 0 ? static_cast<int>(maximo >> escalaBarra_) : 0;
  // Qt's bar shows "busy" for an empty range; a bar of unknown size stays empty.
  pgbProgresso->setRange(0, topo > 0 ? topo : 1);
}

void TfrmDownload::MostraProgresso(const std::string& tempo, std::int64_t posicao) {
  lblTempo->setText(Q(tempo));
  // Positions take the same shift as the maximum: with scale 2, 3221225472 of 6442450944 bytes
  // becomes 805306368, half of the bar. With an unknown size the bar stays at 0.
  const std::int64_t passo = maximoBarra_ > 0 ? posicao >> escalaBarra_ : 0;
  // The position is capped at the maximum because Qt ignores a value outside the range, which
  // would leave the bar at its previous place.
  pgbProgresso->setValue(static_cast<int>(std::min<std::int64_t>(passo, pgbProgresso->maximum())));
  ProcessaMensagens();
}

void TfrmDownload::AvancaIconeBandeja() {
  // The remainder wraps the index back to the first frame; four frames at 150 ms make a cycle of
  // 600 ms.
  quadroIcone_ = (quadroIcone_ + 1) % quadrosIcone_.size();
  RxTrayIcon1->setIcon(quadrosIcone_[quadroIcone_]);
}

}  // namespace tarvex
