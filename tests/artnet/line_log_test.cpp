/*
 * Checks artnet::LineLog: write_line called from several threads must emit whole lines, and a
 * stream that fails while set to throw must not let the failure escape.
 */
#include "line_log.h"

#include <gtest/gtest.h>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

TEST(LineLog, LinesFromSeveralThreadsStayWhole)
{
    std::ostringstream out;
    artnet::LineLog log(out);
    const std::vector<std::string> texts = { std::string(300, 'a'), std::string(300, 'b'),
        std::string(300, 'c') };
    {
        std::vector<std::thread> writers;
        writers.reserve(texts.size());
        for (const std::string &text : texts)
            writers.emplace_back([&log, &text] {
                // 300-character lines from three threads would likely interleave if a write were
                // not done as one unit; 3 × 200 gives the 600 lines counted.
                for (int i = 0; i < 200; ++i)
                    log.write_line(text);
            });
        for (std::thread &writer : writers)
            writer.join();
    }

    std::istringstream lines(out.str());
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        ASSERT_TRUE(line == texts[0] || line == texts[1] || line == texts[2]) << "line " << count;
    EXPECT_EQ(count, 600);
}

TEST(LineLog, AFailingStreamIsIgnored)
{
    // Standard output closed under the program, with a stream set to throw.
    struct Closed : std::streambuf
    {
        // Every write overflows and fails, which with the exceptions set below makes the stream
        // throw.
        int_type overflow(int_type) override { return traits_type::eof(); }
    } closed;
    std::ostream out(&closed);
    out.exceptions(std::ios::badbit | std::ios::failbit);
    artnet::LineLog log(out);
    EXPECT_NO_THROW(log.write_line("Send error: nobody reads this"));
    EXPECT_NO_THROW(log.write_line("Send error: nor this"));
}
