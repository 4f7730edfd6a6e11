// The download window as the update logic sees it. buscaArquivos creates one
// per file through a factory and drives it through these calls only; the Qt
// window (TfrmDownload) and the console stand-in (DownloadConsole) implement
// it, so the update logic never touches a widget.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvex::ui {

class DownloadWindow {
 public:
  virtual ~DownloadWindow() = default;

  // Sets the caption and processes pending messages.
  virtual void DefineTitulo(const std::string& titulo) = 0;
  // The size the server announced for the file; the TFTP progress needs it,
  // since a TFTP answer announces none.
  virtual void DefineTamanhoEsperado(std::int64_t tamanho) = 0;
  virtual void Mostra() = 0;
  virtual void ProcessaMensagens() = 0;

  // Each transfer blocks until it ends and returns true unless it was
  // cancelled; the clients' errors (network, TFTP error packet, time-out, a
  // destination that cannot be created) pass to the caller.
  //
  // destino is the file the user is told about; the bytes go to gravarEm,
  // a file beside it, so that a failed or cancelled transfer never touches
  // the file in use. Over HTTP the missing folders of gravarEm are created;
  // over TFTP they are not.
  virtual bool BaixaHTTP(const std::string& url, const std::string& destino, const std::string& gravarEm) = 0;
  virtual bool BaixaTFTP(const std::string& host, int porta, const std::string& nomeRemoto,
                         const std::string& destino, const std::string& gravarEm) = 0;
};

// Makes the window for one file; it starts hidden.
using CriaDownloadWindow = std::function<std::unique_ptr<DownloadWindow>()>;

}  // namespace tarvex::ui

namespace tarvex {

// The window of the fetch in progress, set by buscaArquivos for as long as the
// window lives and empty between two files. Owned by buscaArquivos; this is
// only a reference to it.
inline ui::DownloadWindow* frmDownload = nullptr;

}  // namespace tarvex
