// The access window's skin: a picture and a 1-bit mask whose white pixels lie
// outside the window's outline.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRegion>

namespace tarvex {

// Decodes a JPEG picture with libjpeg. A null image when the data is not a
// JPEG or is damaged.
QImage DecodificaJpeg(const QByteArray& dados);

// The window's outline from a mask: every pixel that is not white (the key
// colour) lies inside.
QRegion RegiaoDaMascara(const QImage& mascara);

struct Skin {
  QImage imagem;
  QRegion regiao;
  QSize tamanho;  // the mask's size, which the window takes
};

// The built-in skin of the access window ("MAINATUALIZADOR" and its mask
// "MASKATUALIZADOR", embedded in the program).
Skin CarregaSkinAcesso();

}  // namespace tarvex
