// nelvo_net_seeds FOLDER: writes responses, chunked and gzip bodies and addresses as seeds, each
// behind the four bytes that choose how the fuzz target splits it.
#include <zlib.h>

#include <fstream>
#include <string>

#include "testkit/gzip.h"

// A member whose header has an extra field, a name, a comment and a header CRC.
std::string gzip_with_header_fields(const std::string& data) {
  unsigned char extra[] = "ab\x02\x00xy";
  unsigned char name[] = "name.txt";
  unsigned char comment[] = "a comment";
  gz_header header{};
  header.extra = extra;
  header.extra_len = 6;
  header.name = name;
  header.comment = comment;
  header.hcrc = 1;
  return testkit::zlib_deflate(data, 16 + MAX_WBITS, &header);
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  const std::string split = "\x2a\x17\x05\x09";
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  };
  const std::string zipped = testkit::gzip("a payload, zipped\n");
  const std::string chunks = "4;x=1\r\nWiki\r\n5\r\npedia\r\n0\r\nTrailer: y\r\n\r\n";
  write("response-length", split + "HTTP/1.1 200 OK\r\ncontent-length: 5\r\nx: y\r\n\r\nhello");
  write("response-chunked",
        split + "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n" + chunks);
  write("response-gzip-chunked", split +
                                     "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n"
                                     "content-encoding: gzip\r\n\r\n" +
                                     "10\r\n" + zipped.substr(0, 16) + "\r\n" +
                                     std::to_string(zipped.size() - 16) + "\r\n" +
                                     zipped.substr(16) + "\r\n0\r\n\r\n");
  write("response-close", split + "HTTP/1.0 301 Moved\r\nlocation: /x\r\n\r\nbody to the end");
  write("chunked", split + chunks);
  write("gzip", split + zipped + zipped);
  write("gzip-header-fields", split + gzip_with_header_fields("a payload with a named header\n"));
  write("url", std::string(1, char(30)) + "https://host:8443/dir/file.zip?x=1../y?z#f");
  write("url-opaque", std::string(1, char(18)) + "https://h/a/b/c.zipmailto:x@y");
  return 0;
}
