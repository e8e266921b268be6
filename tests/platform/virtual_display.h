// A virtual X display for the window front end's tests: an Xvfb server of its own (it picks a
// free display number and reports it through -displayfd), driven with xdotool and looked at
// with ImageMagick, as a person would with keyboard, mouse and eyes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "process.h"
#include "wait.h"

class VirtualDisplay {
 public:
  static constexpr int kWidth = 1024, kHeight = 768;

  // True when the programs the tests need are installed (scripts/bootstrap installs them).
  static bool Available() {
    return fixture::RunShell(
               "command -v Xvfb > /dev/null && command -v xdotool > /dev/null && command -v import > /dev/null") == 0;
  }

  VirtualDisplay() {
    int report[2];
    if (pipe(report) != 0) return;
    fcntl(report[0], F_SETFD, FD_CLOEXEC);  // the server gets the writing end only
    // -noreset: by default the server resets whenever its last client leaves, and drops a
    // client that connects during the reset; the tests' own xdotool calls come and go all the time.
    const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
    server_ = fixture::StartProgram(
        {"Xvfb", "-displayfd", std::to_string(report[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
        {.in = "/dev/null", .out = "/dev/null", .err = "/dev/null"});
    close(report[1]);
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd ready{report[0], POLLIN, 0};
    while (poll(&ready, 1, 20000) > 0) {
      char c;
      if (read(report[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(report[0]);
    if (!number.empty()) name_ = ":" + number;
  }

  ~VirtualDisplay() { fixture::StopProgram(server_, SIGTERM); }

  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }

  // Runs a command on this display; its standard output.
  std::string Run(const std::string& command) const { return fixture::ShellOutput("DISPLAY=" + name_ + " " + command); }

  // The ids of the shown windows whose title is exactly this, oldest first.
  std::vector<std::string> Windows(const std::string& title) const {
    std::vector<std::string> ids;
    std::string list = Run("xdotool search --onlyvisible --name '^" + title + "$'");
    for (size_t start = 0, end; (end = list.find('\n', start)) != std::string::npos; start = end + 1) {
      ids.push_back(list.substr(start, end - start));
    }
    return ids;
  }

  // Waits until count windows with this title are shown; the newest one's id, empty on time-out.
  std::string WaitForWindows(const std::string& title, size_t count = 1, int timeoutMs = 30000) const {
    std::vector<std::string> ids;
    const bool shown = fixture::WaitUntil([&] { return (ids = Windows(title)).size() >= count; },
                                          std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(100));
    return shown ? ids.back() : std::string();
  }

  // Keys for the window with the focus, after giving the focus to window (xdotool key names).
  void Keys(const std::string& window, const std::string& keys) const {
    const std::string before = Picture();
    Run("xdotool windowfocus --sync " + window + " key --delay 60 " + keys);
    Settle(before);
  }

  // A click of a mouse button (1 left, 3 right) at a screen position.
  void Click(int x, int y, int button = 1) const {
    const std::string before = Picture();
    Run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button));
    Settle(before);
  }

  // The window's client area in screen pixels: x, y, width, height.
  std::vector<int> Geometry(const std::string& window) const {
    std::string shell = Run("xdotool getwindowgeometry --shell " + window);
    auto value = [&](const std::string& key) {
      size_t at = shell.find(key + "=");
      return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + key.size() + 1);
    };
    return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
  }

  bool Screenshot(const std::filesystem::path& file) const {
    Run("import -window root '" + file.string() + "'");
    return std::filesystem::exists(file) && std::filesystem::file_size(file) > 0;
  }

  // The number of distinct colours in a part of a screenshot: 1 where nothing is drawn.
  int Colours(const std::filesystem::path& file, int x, int y, int w, int h) const {
    const std::string crop =
        std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
    return std::atoi(Run("convert '" + file.string() + "' -crop " + crop + " +repage -format %k info:").c_str());
  }

 private:
  // The whole screen's pixels.
  std::string Picture() const { return Run("import -window root -depth 8 rgb:-"); }

  // The program answers a key or a click in its own time: the tests look once the screen has
  // changed from the picture before it and has stopped changing. Each wait has a limit, past which
  // the test goes on and finds what it expects, or not.
  void Settle(const std::string& before) const {
    constexpr std::chrono::seconds kLimit(10);
    std::string last = before;
    fixture::WaitUntil([&] { return (last = Picture()) != before; }, kLimit, std::chrono::milliseconds(20));
    fixture::WaitUntil(
        [&] {
          std::string now = Picture();
          const bool still = now == last;
          last = std::move(now);
          return still;
        },
        kLimit, std::chrono::milliseconds(50));
  }

  pid_t server_ = -1;
  std::string name_;
};
