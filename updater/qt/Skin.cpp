#include "updater/qt/Skin.h"

#include <jpeglib.h>

#include <QFile>
#include <QRect>
#include <csetjmp>
#include <cstdio>

static void InitSkinResources() {
  Q_INIT_RESOURCE(atualizador);
}

namespace tarvex {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it
// jumps back to the decoder, which gives up on the picture.
struct ErroJpeg {
  jpeg_error_mgr padrao;
  std::jmp_buf volta;
};

void SaiComErro(j_common_ptr info) {
  auto* erro = reinterpret_cast<ErroJpeg*>(info->err);
  std::longjmp(erro->volta, 1);
}

void SemMensagens(j_common_ptr) {}

// Warnings are libjpeg's word for damaged data it would paper over (a picture
// cut short comes out half grey): the picture counts as damaged too.
void AvisoEErro(j_common_ptr info, int nivel) {
  if (nivel < 0) SaiComErro(info);
}

}  // namespace

QImage DecodificaJpeg(const QByteArray& dados) {
  jpeg_decompress_struct info;
  ErroJpeg erro;
  info.err = jpeg_std_error(&erro.padrao);
  erro.padrao.error_exit = SaiComErro;
  erro.padrao.output_message = SemMensagens;
  erro.padrao.emit_message = AvisoEErro;
  // Everything the jump may skip over is declared before it.
  QImage imagem;
  if (setjmp(erro.volta)) {
    jpeg_destroy_decompress(&info);
    return QImage();
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(dados.constData()),
               static_cast<unsigned long>(dados.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return QImage();
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  imagem = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                  QImage::Format_RGB888);
  if (imagem.isNull()) {  // no memory for the size the header claims
    jpeg_destroy_decompress(&info);
    return QImage();
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW linha = imagem.scanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &linha, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return imagem;
}

QRegion RegiaoDaMascara(const QImage& mascara) {
  // Runs of pixels other than the key colour (white), row by row.
  const QImage rgb = mascara.convertToFormat(QImage::Format_RGB32);
  const QRgb branco = qRgb(255, 255, 255);
  QRegion regiao;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* linha = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    int x = 0;
    while (x < rgb.width()) {
      while (x < rgb.width() && (linha[x] | 0xFF000000) == branco) ++x;
      const int inicio = x;
      while (x < rgb.width() && (linha[x] | 0xFF000000) != branco) ++x;
      if (x > inicio) regiao += QRect(inicio, y, x - inicio, 1);
    }
  }
  return regiao;
}

Skin CarregaSkinAcesso() {
  InitSkinResources();
  Skin skin;
  QFile foto(":/MAINATUALIZADOR");
  QFile mascara(":/MASKATUALIZADOR");
  if (foto.open(QIODevice::ReadOnly)) skin.imagem = DecodificaJpeg(foto.readAll());
  QImage m;
  if (mascara.open(QIODevice::ReadOnly)) m.loadFromData(mascara.readAll(), "BMP");
  if (!m.isNull()) {
    skin.regiao = RegiaoDaMascara(m);
    skin.tamanho = m.size();
  } else {
    skin.tamanho = skin.imagem.size();
    skin.regiao = QRegion(QRect(QPoint(0, 0), skin.tamanho));
  }
  return skin;
}

}  // namespace tarvex
