// A 100 MB Get from a local pyftpdlib to a file: FtpClient against curl writing the same
// file to the same disk.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "net/FtpClient.h"
#include "tests/support/Servers.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  FtpTestServer server("bench", "bench");
  const std::size_t size = 100u << 20;
  {
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = char((i * 131) ^ (i >> 7));
    FILE* f = std::fopen((server.home() + "/big.bin").c_str(), "wb");
    for (std::size_t k = 0; k < size / block.size(); ++k) std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
  }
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
  const double ours = seconds(t0);
  ftp.disconnect();

  t0 = std::chrono::steady_clock::now();
  int rc = 0;
  runCommand("curl -s -o " + local.file("curl.bin") + " ftp://bench:bench@127.0.0.1:" + std::to_string(server.port()) +
                 "/big.bin",
             &rc);
  const double ref = seconds(t0);

  const bool same = std::filesystem::file_size(local.file("ours.bin")) == size &&
                    std::filesystem::file_size(local.file("curl.bin")) == size;
  std::printf("files complete: %s (curl exit %d)\n", same ? "yes" : "NO", rc);
  std::printf("ours (FtpClient Get, passive): %7.3f s  %8.1f MB/s\n", ours, mb / ours);
  std::printf("curl:                       %7.3f s  %8.1f MB/s\n", ref, mb / ref);
  std::printf("throughput ratio ours/curl: %.2f\n", ref / ours);
  return 0;
}
