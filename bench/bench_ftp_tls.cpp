// A 100 MB Get over FTP with TLS (AUTH TLS, PROT P) from a local pyftpdlib to a file:
// FtpClient against curl --ssl-reqd writing the same file, against the same server.
// curl starts the data connection's TLS handshake before it sends RETR, which
// pyftpdlib's TLS_FTPHandler answers with a reset; when curl fails so, Python's ftplib
// (handshake after the 150 reply, as FtpClient does) is measured as the reference.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "net/FtpClient.h"
#include "bench/BenchSupport.h"
#include "tests/support/Servers.h"
#include "tests/support/TestCertificates.h"

int main() {
  const TestCertificates& certs = TestCertificates::get();
  FtpTestServer server("bench", "bench", "elradfmwMT", certs.localhost.cert, certs.localhost.key);
  const std::size_t size = 100u << 20;
  bench::writeSampleFile(server.home() + "/big.bin", size);
  TempDir local;
  const double mb = size / 1048576.0;

  FtpClient ftp;
  ftp.host = "localhost";
  ftp.port = server.port();
  ftp.user = "bench";
  ftp.password = "bench";
  ftp.useTls = true;
  ftp.connect(true, 50000);
  auto t0 = std::chrono::steady_clock::now();
  ftp.get("big.bin", local.file("ours.bin"), true, false);
  const double ours = bench::seconds(t0);
  ftp.disconnect();

  const auto complete = [&](const std::string& path) {
    return std::filesystem::exists(path) && std::filesystem::file_size(path) == size;
  };
  t0 = std::chrono::steady_clock::now();
  int rc = 0;
  runCommand("curl -s --max-time 60 --ssl-reqd --cacert " + certs.authority + " -o " + local.file("curl.bin") +
                 " ftp://bench:bench@localhost:" + std::to_string(server.port()) + "/big.bin",
             &rc);
  double ref = bench::seconds(t0);
  std::string refName = "curl --ssl-reqd";
  bool refComplete = rc == 0 && complete(local.file("curl.bin"));
  if (!refComplete) {
    std::printf("curl --ssl-reqd failed against pyftpdlib (exit %d); reference: Python ftplib FTP_TLS\n", rc);
    writeFileBytes(local.file("ref.py"),
                   "import ftplib,ssl,sys,time\n"
                   "ctx=ssl.create_default_context(cafile=sys.argv[2])\n"
                   "f=ftplib.FTP_TLS(context=ctx)\n"
                   "f.connect('localhost',int(sys.argv[1]))\n"
                   "f.login('bench','bench'); f.prot_p()\n"
                   "out=open(sys.argv[3],'wb')\n"
                   "t=time.perf_counter()\n"
                   "f.retrbinary('RETR big.bin',out.write,blocksize=262144)\n"
                   "out.close()\n"
                   "print(time.perf_counter()-t)\n"
                   "f.quit()\n");
    const std::string out = runCommand(std::string(kPython) + " " + local.file("ref.py") + " " +
                                       std::to_string(server.port()) + " " + certs.authority + " " +
                                       local.file("ftplib.bin"));
    ref = std::stod(out);
    refName = "Python ftplib FTP_TLS";
    refComplete = complete(local.file("ftplib.bin"));
  }

  const bool same = complete(local.file("ours.bin")) && refComplete;
  std::printf("files complete: %s\n", same ? "yes" : "NO");
  std::printf("ours (FtpClient Get, TLS, passive): %7.3f s  %8.1f MB/s\n", ours, mb / ours);
  std::printf("%-34s %7.3f s  %8.1f MB/s\n", (refName + ":").c_str(), ref, mb / ref);
  std::printf("throughput ratio ours/reference: %.2f (target >= 0.8)\n", ref / ours);
  return 0;
}
