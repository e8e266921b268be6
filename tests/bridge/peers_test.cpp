// ZELNET against peers we did not write, on 127.0.0.1 only: Python's HTTP server and curl.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>

#include "process.h"
#include "temp_folder.h"
#include "wait.h"
#include "zelnet_calls.h"

namespace {

// A process started for a test and ended with it.
class Peer {
 public:
  // The process is started in the constructor, with /dev/null as the first stream and out as the
  // second; a start that failed shows only as a pid that is not positive, which Started reports.
  explicit Peer(const std::vector<std::string>& command, const std::string& out = "")
      : pid_(fixture::StartProgram(command, {"/dev/null", out, ""})) {}
  ~Peer() {
    // A process not yet waited for gets SIGTERM when the Peer leaves scope, so an assertion that
    // returns early from a test does not leave the server or curl running.
    if (!waited_) fixture::StopProgram(pid_, SIGTERM);
  }
  int Wait() {
    // Set before waiting, so the destructor sends no signal afterwards whatever the wait reported.
    waited_ = true;
    return fixture::WaitForProgram(pid_, std::chrono::seconds(60)).status;
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_;
  bool waited_ = false;
};

// A file that does not exist yet gives an empty string, so the polling below can keep calling this
// until the server has written its line.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Receives until the peer closes or the limit is reached; waits at most the given seconds each time.
std::string ReceiveAll(SOCKET s, int seconds) {
  std::string received;
  char buffer[4096];
  // Ends on a select that times out, on 0 from recv when the peer has closed, or on a negative
  // result when it failed.
  while (WaitReadable(s, seconds)) {
    const int32_t n = Zelnet(kRecv, {s, Slot(buffer), sizeof(buffer), 0});
    if (n <= 0) break;
    received.append(buffer, n);
  }
  return received;
}

class Peers : public ZelnetTest {};

TEST_F(Peers, ClientFetchesAPageFromPythonsHttpServer) {
  fixture::TempFolder folder("zelnet-peers");
  const std::string page = "<html>served to the bridge</html>\n";
  std::ofstream(folder / "page.html", std::ios::binary) << page;

  // The server picks a free port itself and names it once it listens.
  const std::string said = folder / "server.out";
  // Port 0 lets the server choose a free port, and -u keeps its output unbuffered so its listening
  // line reaches the file as soon as it is printed.
  Peer server({"python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder.path().string(), "0"},
              said);
  ASSERT_TRUE(server.Started());
  const std::string listening = "Serving HTTP on 127.0.0.1 port ";
  // The port is parsed only once " (" has appeared after it, so a half-written line is never read
  // as a shorter number.
  ASSERT_TRUE(
      fixture::WaitUntil([&] { return ReadFile(said).find(" (") != std::string::npos; }, std::chrono::seconds(30)))
      << "the HTTP server did not start: " << ReadFile(said);
  const std::string line = ReadFile(said);
  ASSERT_EQ(line.rfind(listening, 0), 0u) << line;
  // stoi reads the digits after the prefix and stops at the first non-digit: a line with port
  // 45123 followed by a space gives 45123.
  const uint16_t port = static_cast<uint16_t>(std::stoi(line.substr(listening.size())));

  const WS_sockaddr_in target = Loopback(port);
  SOCKET client = Zelnet(kSocket, {WS_AF_INET, WS_SOCK_STREAM, 0});
  // A failed connect closes the socket and marks it invalid, so the assertion below reports it and
  // no handle is left open.
  if (Zelnet(kConnect, {client, Slot(&target), sizeof(target)}) != 0) {
    Zelnet(kCloseSocket, {client});
    client = INVALID_SOCKET;
  }
  ASSERT_NE(client, INVALID_SOCKET) << "the HTTP server does not answer";

  // HTTP/1.0 has the server close after its answer, which lets ReceiveAll end on a zero-byte
  // receive instead of waiting out its 20 seconds.
  const std::string request = "GET /page.html HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(Zelnet(kSend, {client, Slot(request.data()), static_cast<uint32_t>(request.size()), 0}),
            static_cast<int32_t>(request.size()));
  const std::string response = ReceiveAll(client, 20);
  Zelnet(kCloseSocket, {client});
  // The response must start with a 200 status line and end with the page itself, after the
  // headers.
  EXPECT_EQ(response.rfind("HTTP/1.0 200", 0), 0u) << response;
  ASSERT_GE(response.size(), page.size());
  EXPECT_EQ(response.substr(response.size() - page.size()), page);
}

TEST_F(Peers, ServerAnswersCurl) {
  fixture::TempFolder folder("zelnet-peers");
  const SOCKET server = ListeningSocket();
  const uint16_t port = BoundPort(server);
  const std::string output = folder / "answer";
  // --max-time bounds curl's own run at 30 seconds, below the 60 seconds that Wait allows.
  Peer curl({"curl", "--silent", "--show-error", "--max-time", "30", "--output", output,
             "http://127.0.0.1:" + std::to_string(port) + "/greeting"});
  ASSERT_TRUE(curl.Started());

  // The listening socket turns readable once a connection is queued, so accept below does not
  // block.
  ASSERT_TRUE(WaitReadable(server, 30)) << "curl did not connect";
  const SOCKET connection = Zelnet(kAccept, {server, 0, 0});
  ASSERT_NE(connection, INVALID_SOCKET);
  std::string request;
  char buffer[1024];
  // Reads until the blank line that ends the request headers, since one recv may return only part
  // of them.
  while (request.find("\r\n\r\n") == std::string::npos && WaitReadable(connection, 30)) {
    const int32_t n = Zelnet(kRecv, {connection, Slot(buffer), sizeof(buffer), 0});
    if (n <= 0) break;
    request.append(buffer, n);
  }
  EXPECT_EQ(request.rfind("GET /greeting HTTP/1.1\r\n", 0), 0u) << request;

  const std::string body = "hello from ZELNET\n";
  // Content-Length and Connection: close tell curl where the body ends, so it can finish and exit.
  const std::string response =
      "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n\r\n" + body;
  ASSERT_EQ(Zelnet(kSend, {connection, Slot(response.data()), static_cast<uint32_t>(response.size()), 0}),
            static_cast<int32_t>(response.size()));
  // Shutdown in both directions comes before the closes, so curl sees the end of the stream.
  Zelnet(kShutdown, {connection, SD_BOTH});
  Zelnet(kCloseSocket, {connection});
  Zelnet(kCloseSocket, {server});

  // A status of 0 from curl together with the file's contents shows that the whole body arrived.
  EXPECT_EQ(curl.Wait(), 0);
  EXPECT_EQ(ReadFile(output), body);
}

}  // namespace
