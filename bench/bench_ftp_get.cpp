// A 100 MB Get from a local pyftpdlib to a file: FtpClient against curl writing the same
// file to the same disk.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "net/FtpClient.h"
#include "bench/BenchSupport.h"
#include "tests/support/Servers.h"

int main() {
  FtpTestServer server("bench", "bench");
  const std::size_t size = 100u << 20;
  bench::writeSampleFile(server.home() + "/big.bin", size);
  TempDir local;
  const double mb = size / 1048576.0;

  FtpClient ftp;
  ftp.host = "127.0.0.1";
  ftp.port = server.port();
  ftp.user = "bench";
  ftp.password = "bench";
  ftp.connect(true, 50000);
  auto t0 = std::chrono::steady_clock::now();
  ftp.get("big.bin", local.file("ours.bin"), true, false);
  const double ours = bench::seconds(t0);
  ftp.disconnect();

  t0 = std::chrono::steady_clock::now();
  int rc = 0;
  runCommand("curl -s -o " + local.file("curl.bin") + " ftp://bench:bench@127.0.0.1:" + std::to_string(server.port()) +
                 "/big.bin",
             &rc);
  const double ref = bench::seconds(t0);

  const bool same = std::filesystem::file_size(local.file("ours.bin")) == size &&
                    std::filesystem::file_size(local.file("curl.bin")) == size;
  std::printf("files complete: %s (curl exit %d)\n", same ? "yes" : "NO", rc);
  std::printf("ours (FtpClient Get, passive): %7.3f s  %8.1f MB/s\n", ours, mb / ours);
  std::printf("curl:                       %7.3f s  %8.1f MB/s\n", ref, mb / ref);
  std::printf("throughput ratio ours/curl: %.2f\n", ref / ours);
  return 0;
}
