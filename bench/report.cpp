/*
 * Collects the run's results as an ordered list of section titles, table rows and notes, and
 * prints them in one go as aligned columns. Small helpers turn optional numbers into cell text and
 * a met goal into "ok" or "MISS". Lines print in the order they were added, so a section must be
 * added before its rows. Column widths are taken over the heading and every row of the whole
 * report, so all sections share one layout.
 */
#include "report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace bench {

void Report::section(const std::string &title)
{
    _lines.push_back({ Line::Kind::section, title, {} });
}

void Report::row(Row row)
{
    _lines.push_back({ Line::Kind::row, {}, std::move(row) });
}

void Report::note(const std::string &text)
{
    _lines.push_back({ Line::Kind::note, text, {} });
}

int Report::misses() const
{
    // Only rows whose verdict is exactly "MISS" count; rows with an empty verdict have no goal and
    // never count.
    return static_cast<int>(std::count_if(_lines.begin(), _lines.end(),
        [](const Line &l) { return l.kind == Line::Kind::row && l.row.verdict == "MISS"; }));
}

void Report::print(std::FILE *out) const
{
    const Row heading { "figure", "console", "floor", "vs floor", "goal", "" };
    // Widths start at zero and only grow; the verdict column is last and is not padded.
    std::array<std::size_t, 5> width {};
    auto widen = [&](const Row &r) {
        const std::array<const std::string *, 5> cells { &r.figure, &r.console, &r.floor, &r.versus,
            &r.goal };
        for (std::size_t i = 0; i < cells.size(); ++i)
            width[i] = std::max(width[i], cells[i]->size());
    };
    widen(heading);
    for (const auto &line : _lines)
        if (line.kind == Line::Kind::row)
            widen(line.row);

    auto print_row = [&](const Row &r) {
        // Figure and goal are left-aligned and the three number columns right-aligned; with a
        // console width of 7, "1.000" prints as "  1.000".
        std::fprintf(out, "  %-*s  %*s  %*s  %*s  %-*s  %s\n", static_cast<int>(width[0]),
            r.figure.c_str(), static_cast<int>(width[1]), r.console.c_str(),
            static_cast<int>(width[2]), r.floor.c_str(), static_cast<int>(width[3]),
            r.versus.c_str(), static_cast<int>(width[4]), r.goal.c_str(), r.verdict.c_str());
    };
    // Notes before the first section describe the whole run.
    bool in_section = false;
    for (const auto &line : _lines) {
        switch (line.kind) {
        case Line::Kind::section:
            std::fprintf(out, "\n%s\n", line.text.c_str());
            print_row(heading);
            in_section = true;
            break;
        case Line::Kind::row:
            print_row(line.row);
            break;
        case Line::Kind::note:
            // Notes after a section print as indented bullets; notes added before any section
            // print flush left as header lines for the run.
            std::fprintf(out, in_section ? "    * %s\n" : "%s\n", line.text.c_str());
            break;
        }
    }
    std::fprintf(out, "\n%d goal(s) missed\n", misses());
}

std::string format(std::optional<double> value, int decimals, const std::string &unit)
{
    // An empty optional, NaN and infinity all become "-", so a missing figure never prints as
    // "nan".
    if (!value || !std::isfinite(*value))
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, *value);
    // For example, 30.4123 with 3 decimals and unit "ms" gives "30.412 ms"; an empty unit adds no
    // space.
    return unit.empty() ? text : std::string(text) + " " + unit;
}

std::string format_difference(double value, int decimals, const std::string &unit)
{
    char text[64];
    // The '+' flag always prints a sign: 0.041 with 3 decimals gives "+0.041", and -2 gives
    // "-2.000".
    std::snprintf(text, sizeof text, "%+.*f", decimals, value);
    return unit.empty() ? text : std::string(text) + " " + unit;
}

std::string verdict(bool met)
{
    return met ? "ok" : "MISS";
}

} // namespace bench
