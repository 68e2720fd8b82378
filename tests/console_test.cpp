// The console writer on a descriptor: every byte arrives, in order, whatever the descriptor's mode,
// and pieces written from many threads at once arrive whole; and the text of the values it prints.
#include "console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Values are printed as printf's "%g" prints them: at the switches between fixed and exponent
// forms, at rounding carries, at the extremes, and on random doubles of every magnitude.
TEST(Console, GeneralValuesAreThoseOfPrintf) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                0.5,
                                1.0 / 3.0,
                                0.0001,
                                0.00001,
                                9.99999e-5,
                                9.999995e-5,
                                999999.0,
                                999999.5,
                                1000000.0,
                                123456.7,
                                1e-320,
                                1e300,
                                -2.5e-7,
                                0.1 + 0.2,
                                7.0e15,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::infinity()};
  std::mt19937_64 random(12);
  std::uniform_real_distribution<double> exponent(-30.0, 30.0);
  for (int i = 0; i < 20000; ++i) values.push_back(std::pow(10.0, exponent(random)));
  for (const double value : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%g", value);
    std::string text;
    AppendGeneral(text, value);
    EXPECT_EQ(text, expected) << value;
  }
}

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

// Threads writing at once, to a reader that stalls at first and so lets the handed-over bytes reach
// their bound: each piece arrives whole, and each thread's pieces in the order it wrote them.
TEST(Console, PiecesFromManyThreadsArriveWholeAndInEachThreadsOrder) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  constexpr int kThreads = 8;
  constexpr int kPieces = 3000;
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char block[1 << 16];
    for (;;) {
      const ssize_t got = ::read(ends[0], block, sizeof block);
      if (got <= 0) break;
      received.append(block, static_cast<size_t>(got));
    }
  });
  {
    Console console(ends[1]);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&console, t] {
        std::mt19937 random(static_cast<unsigned>(t));
        for (int i = 0; i < kPieces; ++i) {
          // A piece is "thread index length:" then that many letters: up to a few pipe buffers.
          const size_t length = std::uniform_int_distribution<size_t>(0, 9000)(random);
          std::string piece = std::to_string(t) + " " + std::to_string(i) + " " +
                              std::to_string(length) + ":" +
                              std::string(length, static_cast<char>('a' + t)) + "\n";
          console.Write(piece);
        }
      });
    }
    for (std::thread& writer : writers) writer.join();
  }
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);

  std::vector<int> next(kThreads, 0);
  std::istringstream pieces(received);
  std::string line;
  while (std::getline(pieces, line)) {
    int t = -1;
    int i = -1;
    size_t length = 0;
    int consumed = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %zu:%n", &t, &i, &length, &consumed), 3) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line.substr(0, 40);
    ASSERT_EQ(i, next[static_cast<size_t>(t)]) << "thread " << t;
    ASSERT_EQ(line.substr(static_cast<size_t>(consumed)),
              std::string(length, static_cast<char>('a' + t)))
        << "thread " << t << " piece " << i;
    ++next[static_cast<size_t>(t)];
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kPieces));
}

}  // namespace
