// A 100 MB download through the receive window's Get stage (on the run's worker thread,
// with the progress shown by the window) from a local pyftpdlib, against curl writing the same file to the
// same disk from the same server. The Get stage is timed from the client's transfer
// start of the RETR to its "Transfer complete".
#include <QApplication>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchSupport.h"
#include "core/AppContext.h"
#include "core/Dialogs.h"
#include "core/RunThread.h"
#include "intake/ReceiveRun.h"
#include "intake/ReceiveWindow.h"
#include "net/ConnectionStatus.h"
#include "net/FtpClient.h"
#include "settings/SettingsFiles.h"
#include "tests/support/Servers.h"

namespace {

// Answers every box without showing it (the run ends with the refused-lines warning).
class SilentDialogs : public Dialogs {
 public:
  MsgResult message(const QString&, const QString&, MsgIcon, MsgButtons) override { return MsgResult::Yes; }
  QString openFile(const QString&, const QString&, const QString&) override { return {}; }
  QString saveFile(const QString&, const QString&, const QString&, const QString&) override { return {}; }
  QString chooseFolder(const QString&, const QString&) override { return {}; }
};

constexpr std::size_t kSize = 100u << 20;

// Blank lines of 1 MB: the import after the download refuses them at once.
void writeRemote(const std::string& path) {
  std::string block(1 << 20, ' ');
  block.back() = '\n';
  FILE* f = std::fopen(path.c_str(), "wb");
  for (std::size_t k = 0; k < kSize / block.size(); ++k) std::fwrite(block.data(), 1, block.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SilentDialogs dialogs;
  Dialogs::install(&dialogs);

  FtpTestServer server("bench", "bench");
  std::filesystem::create_directories(server.home() + "/data");
  const std::filesystem::path dir = bench::freshProgramDir("ftp-receive");
  const std::string local = (dir / "recv").string();
  std::filesystem::create_directories(local);
  AppContext ctx(dir);
  ctx.openDatabase();
  std::ofstream(ctx.file("QuorMail.env"), std::ios::binary)
      << "[FTP]\r\nFTP_HOST_ADR=127.0.0.1\r\nFTP_USER=bench\r\nFTP_PAS=1\r\nFTP_HOST_PATH=/data\r\nFTP_LOCAL_PATH="
      << local << "\r\nFTP_PASV=1\r\n";
  writePasswordFile(SettingsPaths::of(ctx).ftpPassword, "bench");

  ReceiveWindow window(ctx);
  window.ftpPort = server.port();
  window.changeDirWaitMs = 0;
  FtpClient& client = window.engine().ftpClient();
  auto status = client.onStatus;
  int transfers = 0;
  std::chrono::steady_clock::time_point getStart, getEnd;
  // Called on the run's worker thread; the figures are read once the run has ended.
  client.onStatus = [&](TcpConnection& c, ConnectionStatus s, const std::string& text) {
    // The third transfer of a run is the RETR (after the two listings).
    if (s == ConnectionStatus::Transfer && ++transfers == 3) getStart = std::chrono::steady_clock::now();
    if (s == ConnectionStatus::Ready && transfers == 3 && text == "Transfer complete")
      getEnd = std::chrono::steady_clock::now();
    status(c, s, text);
  };

  const double mb = kSize / 1048576.0;
  const std::string url =
      "ftp://bench:bench@127.0.0.1:" + std::to_string(server.port()) + "/data/registdata.cgi";
  double bestOurs = 1e9, bestCurl = 1e9;
  bool complete = true;
  for (int round = 1; round <= 3; ++round) {
    writeRemote(server.home() + "/data/registdata.cgi");
    // curl first, while the server's copy is whole; the window's run then empties it.
    auto t0 = std::chrono::steady_clock::now();
    int rc = 0;
    // curl's own figures: its transfer proper is time_total - time_pretransfer, the
    // fair counterpart of the Get stage (login and listings are outside both).
    const std::string times =
        runCommand("curl -s -w '%{time_pretransfer} %{time_total}' -o " + local + "/curl.bin " + url, &rc);
    const double process = bench::seconds(t0);
    double pre = 0, total = 0;
    std::sscanf(times.c_str(), "%lf %lf", &pre, &total);
    const double ref = total - pre;
    complete = complete && rc == 0 && std::filesystem::file_size(local + "/curl.bin") == kSize;

    transfers = 0;
    window.prepare(ReceiveWindow::Mode::receiveOnly);
    window.activate();
    window.startButton->click();
    window.runThread().waitProcessingEvents();
    const double ours = std::chrono::duration<double>(getEnd - getStart).count();
    complete = complete && std::filesystem::file_size(local + "/registdata.cgi") == kSize &&
               std::filesystem::file_size(server.home() + "/data/registdata.cgi") == 0;
    std::printf("round %d: window Get %7.3f s %8.1f MB/s | curl transfer %7.3f s %8.1f MB/s (whole process %.3f s)"
                " | ratio %.2f\n",
                round, ours, mb / ours, ref, mb / ref, process, ref / ours);
    bestOurs = std::min(bestOurs, ours);
    bestCurl = std::min(bestCurl, ref);
  }
  std::printf("files complete, server copy emptied: %s\n", complete ? "yes" : "NO");
  std::printf("best: window Get %.1f MB/s, curl %.1f MB/s, throughput ratio ours/curl %.2f (goal >= 0.8)\n",
              mb / bestOurs, mb / bestCurl, bestCurl / bestOurs);
  Dialogs::install(nullptr);
  std::filesystem::remove_all(dir);
  return 0;
}
