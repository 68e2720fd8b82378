// The console writer on a descriptor: every byte arrives, in order, whatever the descriptor's mode;
// and the text of the values it prints.
#include "console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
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

}  // namespace
