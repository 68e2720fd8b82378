// The console writer on a descriptor: every byte arrives, in order, whatever the descriptor's mode.
#include "console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

TEST(Console, NonBlockingPipeWithASlowReaderGetsEveryByte) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
  // Far more than the pipe holds, so the writer meets a full pipe (EAGAIN) many times over.
  std::string expected;
  for (int i = 0; expected.size() < (size_t{1} << 20); ++i) expected += std::to_string(i) + '\n';
  std::string received;
  std::thread reader([&] {
    char block[4096];
    for (;;) {
      const ssize_t got = ::read(ends[0], block, sizeof block);
      if (got <= 0) break;
      received.append(block, static_cast<size_t>(got));
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  {
    Console console(ends[1]);
    const size_t half = expected.size() / 2;
    console.Write(std::string_view(expected).substr(0, half));
    console.Write(std::string_view(expected).substr(half));
  }
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

}  // namespace
