#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// One line of the table: a figure of the console beside the floor's, how
// far apart they are, the goal and whether the console meets it.
struct Row
{
    std::string figure;
    std::string console;
    std::string floor;
    std::string versus;
    std::string goal;
    // "ok", "MISS", or empty where there is no goal.
    std::string verdict;
};

// The whole run's results, printed as one table at the end so that the
// progress lines do not break it up.
class Report
{
public:
    void section(const std::string &title);
    void row(Row row);
    // A line under the current section: what was done, or why it was not.
    void note(const std::string &text);
    void print(std::FILE *out) const;
    int misses() const;

private:
    struct Line
    {
        enum class Kind { section, row, note } kind;
        std::string text;
        Row row;
    };
    std::vector<Line> _lines;
};

// "30.412 ms"; "-" for nothing.
std::string format(std::optional<double> value, int decimals, const std::string &unit);
// "+0.041 ms"
std::string format_difference(double value, int decimals, const std::string &unit);
std::string verdict(bool met);

} // namespace bench
